#include "core/prefs/preference_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace vemlok {
namespace {

struct WrittenText {
    const char* name;
    QString text;
};

QString units(std::initializer_list<char16_t> codes) {
    QString text;
    for (const char16_t code : codes)
        text.append(QChar(code));
    return text;
}

// Texts whose every character needs its own care in JSON: escapes, control characters, letters of
// two, three and four UTF-8 bytes, and surrogates without their pair.
const WrittenText writtenTexts[] = {
    {"empty", QString()},
    {"plain", QStringLiteral("Storgatan 1, 111 22 Stockholm")},
    {"quotes and backslashes", QStringLiteral(R"([{"name":"Brf \"Ek\"","path":"C:\\data\\"}])")},
    {"named control characters", QStringLiteral("a\bb\fc\nd\re\tf")},
    {"other control characters", units({0x0, 0x1, 0x1f, 0x7f, 'x'})},
    {"swedish letters", QStringLiteral("Åsa åt ärtor på Öland")},
    {"three-byte letters", units({0x20ac, 0x2028, 0xfffd, 0xffff})},
    {"surrogate pair", units({'a', 0xd83d, 0xde00, 'b'})},
    {"lone high surrogate", units({'a', 0xd83d, 'b'})},
    {"lone low surrogate at the end", units({'a', 0xde00})},
    {"high surrogate at the end", units({0xd83d})},
    {"swapped pair", units({0xde00, 0xd83d})},
    {"leading zero-width no-break space", units({0xfeff, 'a'})},
};

class PreferenceFileTest : public ::testing::TestWithParam<WrittenText> {
protected:
    QByteArray written(const Preferences& preferences) const {
        writePreferenceFile(path(), preferences);
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    QString path() const { return m_folder.filePath(QStringLiteral("preferences.json")); }

    QTemporaryDir m_folder;
};

// The file is what the toolkit's JSON writer makes of the same preferences, and reads back as the
// very texts written, as a text, as a key and inside a list.
TEST_P(PreferenceFileTest, TextIsWrittenAsTheToolkitWritesItAndReadsBackTheSame) {
    const QString text = GetParam().text;
    const Preferences preferences{{QStringLiteral("vq_text"), text},
                                  {text + QStringLiteral("_key"), QStringLiteral("v")},
                                  {QStringLiteral("vq_list"), QStringList{text, QStringLiteral("b"), text}}};
    QJsonObject object;
    object.insert(QStringLiteral("vq_text"), text);
    object.insert(text + QStringLiteral("_key"), QStringLiteral("v"));
    object.insert(QStringLiteral("vq_list"), QJsonArray::fromStringList({text, QStringLiteral("b"), text}));

    EXPECT_EQ(written(preferences), QJsonDocument(object).toJson(QJsonDocument::Compact));
    EXPECT_EQ(readPreferenceFile(path()), preferences);
}

// Files as other writers may have left them: each reads as the toolkit's reader reads it, keeping the
// keys that hold texts or lists of texts, or, where that finds it no JSON object, as nothing.
TEST(PreferenceFileReading, ReadsWhatTheToolkitsReaderReads) {
    const QByteArray files[] = {
        "{\n    \"a\": \"x\",\n    \"b\": [\n        \"y\", \"z\"\n    ]\n}\n",
        R"({"k":"\/\u00e5\u00C5 \ud83d\ude00 \u0000\u001f"})",
        R"({"k":"\ud83d alone","l":"\ude00"})",
        R"({"k":[],"l":"","m":[""]})",
        R"({"k":"\u0x12"})",
        R"({"k":"\q"})",
        "{\"k\":\"raw\ncontrol\"}",
        R"({"k":"a","k":"b"})",
        R"({"k":{"nested":"x"}})",
        R"({"k":"unterminated)",
    };
    for (const QByteArray& contents : files) {
        SCOPED_TRACE(contents.toStdString());
        const QTemporaryDir folder; // a damaged file is moved aside under the time of day
        const QString path = folder.filePath(QStringLiteral("preferences.json"));
        Preferences expected;
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(contents, &error).object();
        bool readable = error.error == QJsonParseError::NoError;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonArray list = it->toArray();
            if (it->isString())
                expected.insert(it.key(), it->toString());
            else if (it->isArray() &&
                     std::all_of(list.begin(), list.end(), [](const auto& v) { return v.isString(); }))
                expected.insert(it.key(), it->toVariant().toStringList());
        }
        if (!readable)
            expected.clear();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        EXPECT_EQ(readPreferenceFile(path), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PreferenceFileTest, ::testing::ValuesIn(writtenTexts), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.name);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
    return name.toStdString();
});

} // namespace
} // namespace vemlok
