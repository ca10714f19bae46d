/*
 * Checks that an identifier keeps its text untouched through comparison, hashing, copying and
 * JSON. Nothing is trimmed or case-folded, and other JSON types than a string are refused.
 */
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "domain/entities/unique_id.h"

#include <QSet>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

TEST(UniqueId, KeepsItsTextExactly) {
    const UniqueId a(QStringLiteral("a"));
    EXPECT_NE(a, UniqueId(QStringLiteral("a ")));
    EXPECT_NE(a, UniqueId(QStringLiteral("A")));
    EXPECT_EQ(a, UniqueId(QStringLiteral("a")));
    EXPECT_EQ(UniqueId(QStringLiteral(" meter_stub ")).value(), QStringLiteral(" meter_stub "));
    EXPECT_EQ(UniqueId(QString()).value(), QString());

    // The set needs hash and equality to agree: both "a" entries collapse into one and "A" stays
    // apart, which leaves 2.
    const QSet<UniqueId> ids{a, UniqueId(QStringLiteral("a")), UniqueId(QStringLiteral("A"))};
    EXPECT_EQ(ids.size(), 2);
}

TEST(UniqueId, StringFormAndCopy) {
    const UniqueId id(QStringLiteral("p1"));
    EXPECT_EQ(id.toString(), QStringLiteral("UniqueId(value: p1)"));
    // Without an argument the copy keeps the present text.
    EXPECT_EQ(id.copyWith(), id);
    EXPECT_EQ(id.copyWith(QStringLiteral("p2")), UniqueId(QStringLiteral("p2")));
}

TEST(UniqueId, JsonFormIsTheBareString) {
    const UniqueId id(QStringLiteral("7f3c-Örebro"));
    const Json json = UniqueIdConverter::toJson(id);
    EXPECT_EQ(dumpJson(json), QStringLiteral("\"7f3c-Örebro\"").toUtf8());
    EXPECT_EQ(UniqueIdConverter::fromJson(json), id);
}

TEST(UniqueId, JsonOtherThanAStringIsATypeError) {
    // The object is refused even though it holds a string under "value".
    for (const char* text : {"7", "null", "{\"value\":\"a\"}", "[\"a\"]", "true"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(UniqueIdConverter::fromJson(parseJson(QByteArray(text))), TypeError);
    }
}

} // namespace
} // namespace vemlok
