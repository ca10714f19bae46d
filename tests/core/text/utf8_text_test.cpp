#include "core/json/json_reader.h"
#include "core/text/utf8_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

const QChar zeroWidthNoBreakSpace(0xfeff);

// A text that begins with U+FEFF keeps it wherever stored UTF-8 is read: it is part of the text.
TEST(Utf8TextTest, ALeadingZeroWidthNoBreakSpaceIsKept) {
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"leading", zeroWidthNoBreakSpace + QStringLiteral("Tak")},
        {"alone", QString(zeroWidthNoBreakSpace)},
        {"twice", QString(2, zeroWidthNoBreakSpace) + QStringLiteral("å")},
        {"inside", QStringLiteral("Tak") + zeroWidthNoBreakSpace},
        {"none", QStringLiteral("Åsa")},
        {"empty", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string utf8 = c.text.toStdString();
        EXPECT_EQ(textFromUtf8(utf8), c.text);
        const Json read = parseJson(QByteArray::fromStdString(Json{{"t", utf8}, {"l", {utf8}}}.dump()));
        EXPECT_EQ(asString(read["t"]), c.text);
        EXPECT_EQ(stringElements(read["l"]), QStringList{c.text});
    }
}

} // namespace
} // namespace vemlok
