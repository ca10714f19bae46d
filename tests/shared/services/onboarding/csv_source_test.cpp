#include "qt_printers.h"
#include "shared/services/onboarding/csv_source.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(CsvDelimiterDetection, CountsTheCandidatesInTheFirstFiveNonBlankLines) {
    struct Case {
        const char* name;
        const char* text;
        const char* delimiter;
    };
    const Case cases[] = {
        {"semicolons", "a;b;c\nd;e;f\ng;h;i\n", ";"},
        {"tie goes to the comma", "a,b;c\n", ","},
        {"single column", "a\nb\nc\n", ","},
        {"tabs", "a\tb\r\nc\td\r\n", "\t"},
        {"blank lines skipped", "\n  \r\n\t\na;b\n", ";"},
        // The sixth line would tip it to ";" but is not counted.
        {"five lines only", "a,b\na,b\na,b\na,b\na,b\n;;;;;;;;;;;;\n", ","},
        // A lone CR ends no line, so the five lines are all one.
        {"lone carriage return", "a,b\rc;d\re;f\rg;h\n", ";"},
        {"empty", "", ","},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectCsvDelimiter(QString::fromUtf8(c.text)), QString::fromUtf8(c.delimiter)) << c.name;
}

TEST(CsvDecoding, StrictUtf8ElseLatin1) {
    EXPECT_EQ(decodeCsvBytes("namn;ort\nÅsa;Göteborg").encoding, "utf8");
    const DecodedText latin = decodeCsvBytes("namn;ort\n\xc5sa;G\xf6teborg");
    EXPECT_EQ(latin.encoding, "latin1");
    EXPECT_EQ(latin.text, QString::fromUtf8("namn;ort\nÅsa;Göteborg"));
    EXPECT_EQ(decodeCsvBytes("Åsa", true).text, QString::fromUtf8("Ã\u0085sa"));
}

TEST(CsvReading, FieldsQuotesNumbersAndRowEnds) {
    const QList<QStringList> rows =
        readCsvRows("id; namn ;pris\n007;\"A; B\";1.50\r\n\n2.0;\"sa \"\"x\"\"\";-3\n", ";");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringList({"id", " namn ", "pris"}));
    // The carriage return belongs to the last field of a row: only a line feed ends it.
    EXPECT_EQ(rows[1], QStringList({"7", "A; B", "1.50\r"}));
    EXPECT_EQ(rows[2], QStringList({"2.0", "sa \"x\"", "-3"}));
    EXPECT_EQ(readCsvRows("x,1.50,1e3,\t4\n", ","), QList<QStringList>({{"x", "1.5", "1000.0", "\t4"}}));
}

TEST(CsvReading, StopsAfterTheRowsAsked) {
    QString text = "h1,h2\n";
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("a%1,b%1\n").arg(i);
    EXPECT_EQ(readCsvRows(text, ",", 4).size(), 4);
    EXPECT_EQ(readCsvRows(text, ",").size(), 11);
}

TEST(CsvRecords, HeaderCellsNameTheColumnsTheLastOfARepeatedOneWins) {
    const QList<CsvRecord> records =
        csvRecords({{"a", "b", "a"}, {"1", "2", "3"}, {"4"}, {"5", "6", "7", "8"}});
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0], CsvRecord({{"a", "3"}, {"b", "2"}}));
    EXPECT_EQ(records[1], CsvRecord({{"a", "4"}}));
    EXPECT_EQ(records[2], CsvRecord({{"a", "7"}, {"b", "6"}}));
    EXPECT_TRUE(csvRecords({{"only", "header"}}).isEmpty());
}

TEST(CsvDuplicates, RowsRepeatingTheMappedValuesOfAnEarlierRow) {
    const QList<QStringList> rows{{"vendor", "amount", "note"},
                                  {"Acme", "10", "a"},
                                  {"Acme", "10", "b"},
                                  {"Acme", "11", "c"},
                                  {"Acme", "10", "d"}};
    EXPECT_EQ(countDuplicateRows(rows, {"vendor", "amount"}), 2);
    EXPECT_EQ(countDuplicateRows(rows, {"vendor"}), 3);
    EXPECT_EQ(countDuplicateRows(rows, {"missing"}), 0); // whole rows differ by their note
    EXPECT_EQ(countDuplicateRows({{"h"}}, {"h"}), 0);
}

} // namespace
} // namespace vemlok
