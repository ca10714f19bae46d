/*
 * Checks how JSON text is parsed, dumped and read by key. The parsing tests feed in text and
 * compare the dumped result or the tree: malformed text raises FormatError, containers nested
 * beyond maxJsonDepth vanish, and repeated keys are merged. parseJsonElements, which hands over a
 * top-level array piece by piece, is held against parseJson on the same text. The reader tests
 * share one sample object and check values, absent values and the exact wording of TypeError.
 */
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"

#include <QList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace vemlok {
namespace {

// Has a member for each case the readers tell apart: "whole" is a float without a fraction, "tags"
// mixes types, and "big" is 2^64 - 1, which no signed 64-bit integer holds.
const Json sample = parseJson(QByteArrayLiteral(R"({
    "name": "Storgatan 1", "count": 3, "share": 0.5, "whole": 4.0, "active": true, "nothing": null,
    "address": {"city": "Umeå"}, "tags": ["a", 7, "b", null, {"c": 1}], "big": 18446744073709551615
})"));

// Returns a marker text when nothing is thrown, so a reader that wrongly accepts a value shows up
// as a differing message. Exceptions other than TypeError pass through and fail the test.
QString typeErrorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const TypeError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

TEST(JsonReader, ParseKeepsKeyOrderAndUnicode) {
    const Json parsed = parseJson(QStringLiteral(R"({"z":1,"a":"Gävle","m":[true]})"));
    EXPECT_EQ(dumpJson(parsed), QStringLiteral(R"({"z":1,"a":"Gävle","m":[true]})").toUtf8());
    EXPECT_EQ(requireString(parsed, "a"), QStringLiteral("Gävle"));
}

TEST(JsonReader, MalformedTextRaisesFormatError) {
    // Besides broken syntax the list has a byte that is not valid UTF-8 and two numbers, 1e400 and
    // -1e309, that lie beyond the range of a double.
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1} trailing", "\"\xff\"", "[1e400]",
                             "{\"n\":-1e309}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseJson(QByteArray(text)), FormatError);
    }
}

// Wraps inner in depth pairs of open and close: "[", 2, "1", "]" gives [[1]].
QByteArray nested(const QByteArray& open, int depth, const QByteArray& inner, const QByteArray& close) {
    return open.repeated(depth) + inner + close.repeated(depth);
}

TEST(JsonReader, ContainersDeeperThanTheLimitCountAsAbsent) {
    // The limit counts arrays and objects together, the outermost as level 1. In the third case
    // the outer array takes one level, so the last of the maxJsonDepth objects is one too deep. It
    // goes together with its key and leaves its parent as {}: one array, maxJsonDepth - 2 objects
    // and the empty one make exactly maxJsonDepth.
    const struct {
        const char* name;
        QByteArray text;
        QByteArray expected;
    } cases[] = {
        {"at the limit all stays", nested("[", maxJsonDepth, "1", "]"), nested("[", maxJsonDepth, "1", "]")},
        {"one array deeper is dropped", nested("[", maxJsonDepth + 1, "1", "]"),
         nested("[", maxJsonDepth, "", "]")},
        {"a member holding a deep object is dropped with its key",
         "[" + nested("{\"a\":", maxJsonDepth, "1", "}") + ",2]",
         "[" + nested("{\"a\":", maxJsonDepth - 2, "{}", "}") + ",2]"},
        {"a hundred thousand levels", "{\"image\":" + nested("[", 100'000, "", "]") + ",\"n\":1}",
         "{\"image\":" + nested("[", maxJsonDepth - 1, "", "]") + ",\"n\":1}"},
        {"a member holding a deep array is dropped with its key",
         nested("{\"a\":", maxJsonDepth - 1, "{\"b\":[1],\"c\":2}", "}"),
         nested("{\"a\":", maxJsonDepth - 1, "{\"c\":2}", "}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json parsed = parseJson(c.text);
        const Json copy = parsed; // copies recurse too
        EXPECT_EQ(dumpJson(copy), c.expected);
    }
}

// Long arrays of small objects and objects of many keys: the shapes whose parsing once grew with the
// square of their size. The tree must be the one a plain parse builds.
TEST(JsonReader, LargeArraysAndObjectsParseToTheSameTree) {
    QByteArray manyObjects = "[";
    QByteArray manyKeys = "{";
    for (int i = 0; i < 20'000; ++i) {
        const QByteArray n = QByteArray::number(i);
        manyObjects += QByteArray(i ? "," : "") + "{\"id\":" + n + ",\"tags\":[\"t" + n + "\"],\"o\":{}}";
        manyKeys += QByteArray(i ? "," : "") + "\"k" + n + "\":{\"v\":" + n + "}";
    }
    manyObjects += "]";
    manyKeys += "}";
    for (const QByteArray& text : {manyObjects, manyKeys}) {
        const Json parsed = parseJson(text);
        // Json::parse serves as the yardstick. The texts are written without spaces and with keys
        // in dump order, so dumping must also give back the same bytes.
        EXPECT_EQ(parsed, Json::parse(text.toStdString()));
        EXPECT_EQ(dumpJson(parsed), text);
    }
}

// The elements of a top-level array as they were handed over one by one; any other value as it is.
Json elementsOf(const QByteArray& text) {
    Json elements = Json::array();
    // For an array the callback receives the elements and the returned value is an empty array;
    // for anything else the callback stays unused and the value itself comes back.
    Json top =
        parseJsonElements(text, [&elements](Json&& element) { elements.push_back(std::move(element)); });
    // Elements handed over although the top is no array give a text that equals none of the
    // expected values, so the comparison fails.
    if (!top.is_array())
        return elements.empty() ? top : Json("elements handed over from no array");
    EXPECT_EQ(top, Json::array());
    return elements;
}

TEST(JsonReader, AnArraysElementsAreHandedOverAsTheWholeTreeHoldsThem) {
    QByteArray manyObjects = "[";
    for (int i = 0; i < 5'000; ++i)
        manyObjects +=
            QByteArray(i ? "," : "") + R"({"id":)" + QByteArray::number(i) + R"(,"tags":["t"],"o":{}})";
    manyObjects += "]";
    // The two deeply nested texts check that the outer array counts as a level here as well: the
    // elements must be cut at the same depth as in the whole tree.
    for (const QByteArray& text :
         {QByteArray("[]"), QByteArray(R"([1,"a",null,true,[],{}])"),
          QByteArray(R"([{"a":1,"b":[2,{"c":3}],"a":4}])"), QByteArray(R"([[1,[2,[3]]],[]])"),
          "[" + nested("[", maxJsonDepth, "1", "]") + ",2]",
          "[" + nested("{\"a\":", maxJsonDepth, "1", "}") + "]", manyObjects}) {
        SCOPED_TRACE(text.left(60).toStdString());
        EXPECT_EQ(elementsOf(text), parseJson(text));
    }
    // An array inside an object, or one spelled out within a string, is not at the top and must
    // not be handed over in pieces.
    for (const char* noArray : {R"({"list":[1,2]})", R"("[1,2]")", "3", "null"}) {
        SCOPED_TRACE(noArray);
        EXPECT_EQ(elementsOf(noArray), parseJson(QByteArray(noArray)));
    }
    // In these texts the start is well formed and the error comes later, so it must still surface
    // after good elements have been read.
    for (const char* malformed : {"[1,2", "[1,]", "[1] [2]", "[{\"a\":1},{\"b\":"}) {
        SCOPED_TRACE(malformed);
        EXPECT_THROW(elementsOf(malformed), FormatError);
    }
}

// Texts are read whole however long, inside an object, a list or alone: what is read is what a change
// is written onto.
TEST(JsonReader, TextsOfAnyLengthAreReadWhole) {
    const std::string emoji = "\xf0\x9f\x8f\xa0"; // two code units
    struct Case {
        const char* name;
        std::string text;
    };
    // The last text swaps its first two bytes for one two-byte letter: still 140,000 bytes, but
    // 139,999 characters. Byte count and character count thus differ, as they do in the text with
    // the emoji.
    const Case cases[] = {
        {"megabytes", std::string(5'000'000, 'y')},
        {"characters of two units", std::string(70'000, 'z') + emoji + "z"},
        {"letters of two bytes", std::string(140'000, 'a').replace(0, 2, "\xc3\xa5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses the text as a key, as a member's value and as a list element, so that a limit
        // applied in just one of these places would show.
        const Json answer{{c.text, c.text}, {"list", {c.text, 7}}, {"n", 2.5}};
        EXPECT_EQ(parseJson(dumpJson(answer)), answer);
        EXPECT_EQ(parseJson(dumpJson(Json(c.text))), c.text);
        QList<Json> handed;
        parseJsonElements(dumpJson(Json::array({c.text})), [&handed](Json&& element) { handed += element; });
        EXPECT_EQ(handed, QList<Json>{Json(c.text)});
    }
}

TEST(JsonReader, RepeatedKeysKeepTheirFirstPlaceAndTheLastValue) {
    // Left open with a trailing comma, so that a case can append its repeated keys and the closing
    // brace.
    QByteArray wide = "{";
    for (int i = 0; i < 40; ++i)
        wide += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    // In "many keys" k3 takes its new value in its old place, and k39, the last key, is followed
    // by the closing brace instead of the comma. In the two deep cases the inner object sits
    // exactly at maxJsonDepth, so any container in it is too deep. A final "a":[] therefore
    // removes "a" altogether, while a final "a":1 brings it back in its first place, ahead of "b".
    const struct {
        const char* name;
        QByteArray text;
        QByteArray expected;
    } cases[] = {
        {"few keys", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {"many keys", wide + R"("k3":"x","k39":"y"})",
         QByteArray(wide).replace("\"k3\":3", "\"k3\":\"x\"").replace("\"k39\":39,", "\"k39\":\"y\"}")},
        {"a deep value takes the key away",
         nested("{\"x\":", maxJsonDepth - 1, R"({"a":1,"b":2,"a":[]})", "}"),
         nested("{\"x\":", maxJsonDepth - 1, R"({"b":2})", "}")},
        {"a later value takes the place of a deep one",
         nested("{\"x\":", maxJsonDepth - 1, R"({"a":{"y":[]},"b":2,"a":[[]],"a":1})", "}"),
         nested("{\"x\":", maxJsonDepth - 1, R"({"a":1,"b":2})", "}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dumpJson(parseJson(c.text)), c.expected);
    }
}

TEST(JsonReader, DumpReplacesInvalidUtf8InsteadOfThrowing) {
    // The library stores strings unchecked, so the stray byte is met only when dumping. It must
    // come out as U+FFFD, the three bytes ef bf bd, where the library's default would be to throw.
    const Json broken = std::string("a\xff");
    EXPECT_EQ(dumpJson(broken), QByteArray("\"a\xef\xbf\xbd\""));
}

TEST(JsonReader, ReadsValuesOfTheExpectedType) {
    EXPECT_EQ(requireString(sample, "name"), QStringLiteral("Storgatan 1"));
    EXPECT_EQ(requireNumber(sample, "count"), 3.0);
    EXPECT_EQ(optionalNumber(sample, "share"), 0.5);
    EXPECT_EQ(requireInteger(sample, "count"), 3);
    // 4.0 is stored as a float but has no fraction, so it passes as an integer; 0.5 does not, as
    // the type error test shows.
    EXPECT_EQ(optionalInteger(sample, "whole"), 4);
    EXPECT_TRUE(requireBool(sample, "active"));
    EXPECT_EQ(requireString(requireObject(sample, "address"), "city"), QStringLiteral("Umeå"));
    EXPECT_EQ(requireArray(sample, "tags").size(), 5u);
}

TEST(JsonReader, OptionalReadersTreatMissingAndNullAsNoValue) {
    for (const char* key : {"nothing", "absent"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(optionalString(sample, key), std::nullopt);
        EXPECT_EQ(optionalNumber(sample, key), std::nullopt);
        EXPECT_EQ(optionalInteger(sample, key), std::nullopt);
        EXPECT_EQ(optionalBool(sample, key), std::nullopt);
        // Objects and arrays are returned as pointers, so their "no value" is nullptr rather than
        // nullopt.
        EXPECT_EQ(optionalObject(sample, key), nullptr);
        EXPECT_EQ(optionalArray(sample, key), nullptr);
        EXPECT_EQ(optionalStringList(sample, key), std::nullopt);
    }
}

TEST(JsonReader, StringListKeepsOnlyStringsInOrder) {
    // The number, the null and the object among the tags are skipped without an error.
    EXPECT_EQ(optionalStringList(sample, "tags"), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // An empty array is a value: the result is an empty list, not the nullopt of a missing key.
    EXPECT_EQ(optionalStringList(parseJson(QByteArray(R"({"t":[]})")), "t"), QStringList());
}

TEST(JsonReader, WrongTypesAndMissingKeysRaiseTypeErrorsNamingTheKey) {
    // A missing key and a null are worded differently for required readers. When the value being
    // read from is itself no object, the message leaves the key out, since the fault lies with the
    // container. An integer that does not fit is reported as "got number", just like a fraction.
    const struct {
        const char* label;
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {"number for string", [] { requireString(sample, "count"); },
         R"(type error: "count" expected string, got number)"},
        {"missing required", [] { requireString(sample, "companyId"); },
         R"(type error: "companyId" expected string, but the key is missing)"},
        {"null for required", [] { requireString(sample, "nothing"); },
         R"(type error: "nothing" expected string, got null)"},
        {"optional of wrong type", [] { optionalString(sample, "active"); },
         R"(type error: "active" expected string, got boolean)"},
        {"bool is no number", [] { requireNumber(sample, "active"); },
         R"(type error: "active" expected number, got boolean)"},
        {"fraction is no integer", [] { requireInteger(sample, "share"); },
         R"(type error: "share" expected integer, got number)"},
        {"integer beyond range", [] { requireInteger(sample, "big"); },
         R"(type error: "big" expected integer, got number)"},
        {"string for object", [] { requireObject(sample, "name"); },
         R"(type error: "name" expected object, got string)"},
        {"object for list", [] { optionalStringList(sample, "address"); },
         R"(type error: "address" expected array, got object)"},
        {"reader on an array", [] { requireString(Json::array(), "name"); },
         "type error: expected object, got array"},
        {"reader on a string", [] { optionalString(Json("text"), "name"); },
         "type error: expected object, got string"},
        {"bare value", [] { asString(Json(12)); }, "type error: expected string, got number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(typeErrorOf(c.read), QString::fromUtf8(c.message));
    }
}

TEST(JsonReader, ErrorTextIsAlsoTheUtf8What) {
    const FormatError error(QStringLiteral("Ogiltig nyttolast för Umeå"));
    // Compares bytes, so the non-ASCII letters must reach what() as UTF-8 and not in a local
    // encoding.
    EXPECT_STREQ(error.what(), "Ogiltig nyttolast för Umeå");
}

} // namespace
} // namespace vemlok
