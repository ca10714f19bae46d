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

TEST(CsvReading, CellsThatReadAsNumbersAreWrittenBackAsTheNumber) {
    struct Case {
        const char* cell;
        const char* text;
    };
    const Case cases[] = {
        {"007", "7"},
        {"-0", "0"},
        {"+5", "5"},
        {"007\n", "7"}, // a final line feed inside quotes still reads as a number
        {"1.50\n", "1.5"},
        {"1.50\r", "1.50\r"},
        {" 7", " 7"},
        {"7 ", "7 "},
        {".5", "0.5"},
        {"5.", "5.0"},
        {"00.000", "0.0"},
        {"1E3", "1000.0"},
        {"-.5e-3", "-5e-04"},
        {"1e20", "100000000000000000000.0"},
        {"1e21", "1e+21"},
        {"99999999999999999999", "100000000000000000000.0"}, // too long for an integer
        {"12345678901234567890.5", "12345678901234567168.0"},
        {"1e400", "inf"},
        {"-1e400", "-inf"},
        {"1e-400", "0.0"},
        {"4.9e-324", "5e-324"},
        {"0x10", "0x10"},
        {"1e", "1e"},
        {"e3", "e3"},
        {"+", "+"},
        {"1.2.3", "1.2.3"},
        {"2026-01-05", "2026-01-05"},
    };
    for (const Case& c : cases) {
        const QString text = "\"" + QString::fromUtf8(c.cell) + "\",x\n";
        EXPECT_EQ(readCsvRows(text, ","), QList<QStringList>({{QString::fromUtf8(c.text), "x"}})) << c.cell;
    }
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

// The one pass over a file's bytes gives what reading the whole decoded text gives.
TEST(CsvSampling, FirstRowsAndDuplicatesAsFromTheDecodedText) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool asLatin1;
        const char* delimiter;
        QStringList columns;
        int duplicates;
    };
    const QByteArray rows =
        "namn;belopp;not\nAcme;007;a\nAcme;7;b\n\"Acme\";7.0;c\nBeta;1.50;d\nBeta;1.5;d\n";
    const Case cases[] = {
        {"numbers compare as written back", rows, false, ";", {"namn", "belopp"}, 2},
        {"whole rows when no column is in the header", rows, false, ";", {"saknas"}, 1},
        {"a repeated header column counts its last", "a,a\n1,2\n3,2\n", false, ",", {"a"}, 1},
        {"a missing cell equals an empty one", "a,b\nx\nx,\n", false, ",", {"a", "b"}, 1},
        {"whole rows differ by their cell count", "a,b\nx\nx,\n", false, ",", {}, 0},
        {"byte order mark dropped", "\xEF\xBB\xBFid,v\n1,x\n1,x\n", false, ",", {"id"}, 1},
        {"invalid UTF-8 read as Latin-1",
         "namn;ort\n\xC5sa;G\xF6teborg\n\xC5sa;X\n",
         false,
         ";",
         {"namn"},
         1},
        {"Latin-1 asked for", "namn\n\xC3\x85sa\n\xC3\x85sa\n", true, ",", {"namn"}, 1},
        {"header only", "a;b\n", false, ";", {"a"}, 0},
        {"empty", "", false, ",", {"a"}, 0},
        // Cells split inside a character are compared as the decoded text shows them.
        {"delimiter outside ASCII", "h\xC2\xA7k\n\xC3\xA7\n\xC2\xA7\n", false, "\u00A7", {}, 1},
    };
    for (const Case& c : cases) {
        const QString delimiter = QString::fromUtf8(c.delimiter);
        const QList<QStringList> all = readCsvRows(decodeCsvBytes(c.bytes, c.asLatin1).text, delimiter);
        const CsvSample sample = sampleCsv(c.bytes, c.asLatin1, delimiter, c.columns, 4);
        EXPECT_EQ(sample.firstRows, all.mid(0, 4)) << c.name;
        EXPECT_EQ(sample.duplicates, countDuplicateRows(all, c.columns)) << c.name;
        EXPECT_EQ(sample.duplicates, c.duplicates) << c.name;
        EXPECT_EQ(sampleCsv(c.bytes, c.asLatin1, delimiter, c.columns, 0).duplicates, c.duplicates) << c.name;
    }
}

// Only the first lines are decoded for the delimiter; the encoding holds for the whole file.
TEST(CsvSettingsDetection, AsFromTheWholeDecodedText) {
    const QByteArray longLine = QByteArray(100 * 1024, 'x') + ";;\n";
    const QByteArray commaRows = QByteArray("a,b\n").repeated(20'000);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* delimiter;
        const char* encoding;
    };
    const Case cases[] = {
        {"semicolons, UTF-8", "a;b;c\nd;e;f\n\xC3\xA5;x\n", ";", "utf8"},
        {"first lines longer than the first slice", longLine + longLine + "a,b,c,d\n", ";", "utf8"},
        {"blank lines longer than the first slice", QByteArray(200 * 1024, '\n') + "a\tb\n", "\t", "utf8"},
        {"no line feed at all", QByteArray(150 * 1024, ';'), ";", "utf8"},
        {"invalid UTF-8 late in the file", commaRows + "\xFF;;;;;;\n", ",", "latin1"},
        {"overlong form", "a;b\n\xC0\xAF\n", ";", "latin1"},
        {"encoded surrogate", "a;b\n\xED\xA0\x80\n", ";", "latin1"},
        {"cut off character", "a;b\n\xE2\x82", ";", "latin1"},
        {"beyond the last code point", "a;b\n\xF4\x90\x80\x80", ";", "latin1"},
        {"noncharacter", "a;b\n\xEF\xBF\xBE", ";", "utf8"},
        {"empty", "", ",", "utf8"},
    };
    for (const Case& c : cases) {
        const DecodedText whole = decodeCsvBytes(c.bytes);
        const CsvSettings expected{QString::fromUtf8(c.delimiter), QString::fromUtf8(c.encoding)};
        EXPECT_EQ((CsvSettings{detectCsvDelimiter(whole.text), whole.encoding}), expected) << c.name;
        EXPECT_EQ(detectCsvSettingsOf(c.bytes), expected) << c.name;
    }
}

} // namespace
} // namespace vemlok
