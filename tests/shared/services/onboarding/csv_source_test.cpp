#include "qt_printers.h"
#include "shared/services/onboarding/csv_source.h"

#include <QBuffer>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <random>

namespace vemlok {
namespace {

CsvSettings detect(const QByteArray& bytes) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    return detectCsvSettings(source);
}

CsvSample sample(const QByteArray& bytes, const QString& delimiter, const QString& encoding = "utf8",
                 const QStringList& columns = {}, qsizetype keptRows = 1000) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    return sampleCsv(source, {delimiter, encoding}, columns, keptRows);
}

QList<QStringList> rowsOf(const QByteArray& bytes, const QString& delimiter) {
    return sample(bytes, delimiter).firstRows;
}

QByteArray utf16(const QString& text, QStringEncoder::Encoding encoding, bool withBom) {
    QStringEncoder encoder(encoding,
                           withBom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return encoder.encode(text);
}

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
        // A carriage return alone ends a line as well.
        {"carriage returns only", "a;b\rc,d\re,f\rg,h\ri,j\rk;l;m;n;o;p\r", ","},
        {"empty", "", ","},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detect(c.text).delimiter, QString::fromUtf8(c.delimiter)) << c.name;
}

// The encoding holds for the whole file; only the first lines are read for the delimiter.
TEST(CsvSettingsDetection, EncodingOfTheWholeFile) {
    const QByteArray longLine = QByteArray(100 * 1024, 'x') + ";;\n";
    const QByteArray commaRows = QByteArray("a,b\n").repeated(20'000);
    const QString semicolons = QString::fromUtf8("namn;ort\nÅsa;Göteborg\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* delimiter;
        const char* encoding;
    };
    const Case cases[] = {
        {"semicolons, UTF-8", "a;b;c\nd;e;f\n\xC3\xA5;x\n", ";", "utf8"},
        {"first lines longer than a slice", longLine + longLine + "a,b,c,d\n", ";", "utf8"},
        {"blank lines longer than a slice", QByteArray(200 * 1024, '\n') + "a\tb\n", "\t", "utf8"},
        {"no line end at all", QByteArray(150 * 1024, ';'), ";", "utf8"},
        {"a character across two slices", "a;b\n" + QByteArray(64 * 1024 - 5, 'x') + "\xC3\xA5\n", ";",
         "utf8"},
        {"invalid UTF-8 late in the file", commaRows + "\xFF;;;;;;\n", ",", "latin1"},
        {"Latin-1", "namn;ort\n\xC5sa;G\xF6teborg\n", ";", "latin1"},
        {"overlong form", "a;b\n\xC0\xAF\n", ";", "latin1"},
        {"encoded surrogate", "a;b\n\xED\xA0\x80\n", ";", "latin1"},
        {"cut off character", "a;b\n\xE2\x82", ";", "latin1"},
        {"beyond the last code point", "a;b\n\xF4\x90\x80\x80", ";", "latin1"},
        {"noncharacter", "a;b\n\xEF\xBF\xBE", ";", "utf8"},
        {"UTF-16 LE with its mark", utf16(semicolons, QStringEncoder::Utf16LE, true), ";", "utf16"},
        {"UTF-16 BE with its mark", utf16(semicolons, QStringEncoder::Utf16BE, true), ";", "utf16"},
        {"UTF-16 LE without a mark", utf16(semicolons, QStringEncoder::Utf16LE, false), ";", "utf16"},
        {"UTF-16 BE without a mark", utf16(semicolons, QStringEncoder::Utf16BE, false), ";", "utf16"},
        {"empty", "", ",", "utf8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detect(c.bytes),
                  (CsvSettings{QString::fromUtf8(c.delimiter), QString::fromUtf8(c.encoding)}))
            << c.name;
}

TEST(CsvReading, FieldsQuotesNumbersAndRowEnds) {
    const QList<QStringList> rows =
        rowsOf("id; namn ;pris\n007;\"A; B\";1.50\r\n\n2.0;\"sa \"\"x\"\"\";-3\n", ";");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringList({"id", " namn ", "pris"}));
    // The carriage return of a CRLF ends the row; it is no part of the last field.
    EXPECT_EQ(rows[1], QStringList({"7", "A; B", "1.5"}));
    EXPECT_EQ(rows[2], QStringList({"2.0", "sa \"x\"", "-3"}));
    EXPECT_EQ(rowsOf("x,1.50,1e3,\t4\n", ","), QList<QStringList>({{"x", "1.5", "1000.0", "\t4"}}));
}

// The last column's header and cells are the same whatever ends the lines, and whatever the encoding.
TEST(CsvReading, CrLfAndCrAndLfEndRowsAlike) {
    const QList<QStringList> expected{{"namn", "ort"}, {"Åsa", "Göteborg"}, {"Bo", "Umeå"}};
    const QString text = QString::fromUtf8("namn;ort\nÅsa;Göteborg\nBo;Umeå\n");
    for (const QString& lineEnd : {QString("\n"), QString("\r\n"), QString("\r")}) {
        const QString ended = QString(text).replace(QLatin1Char('\n'), lineEnd);
        const QString name = QString(lineEnd).replace("\r", "CR").replace("\n", "LF");
        EXPECT_EQ(rowsOf(ended.toUtf8(), ";"), expected) << name.toStdString() << " UTF-8";
        EXPECT_EQ(rowsOf(ended.toLatin1(), ";"), expected) << name.toStdString() << " Latin-1";
        for (const auto encoding : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
            for (const bool withBom : {true, false})
                EXPECT_EQ(rowsOf(utf16(ended, encoding, withBom), ";"), expected)
                    << name.toStdString() << " UTF-16 " << int(encoding) << " mark " << withBom;
        }
    }
    // Inside quotes a line end belongs to the field.
    EXPECT_EQ(rowsOf("a,\"b\r\nc\"\r\n", ","), QList<QStringList>({{"a", "b\r\nc"}}));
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
        const QByteArray text = "\"" + QByteArray(c.cell) + "\",x\n";
        EXPECT_EQ(rowsOf(text, ","), QList<QStringList>({{QString::fromUtf8(c.text), "x"}})) << c.cell;
    }
}

TEST(CsvReading, KeepsTheRowsAskedAndReadsOnForDuplicates) {
    QByteArray text = "h1,h2\n";
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("a%1,b%1\n").arg(i % 4).toUtf8();
    const CsvSample four = sample(text, ",", "utf8", {"h1"}, 4);
    EXPECT_EQ(four.firstRows.size(), 4);
    EXPECT_EQ(four.duplicates, 6);
    EXPECT_EQ(sample(text, ",").firstRows.size(), 11);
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
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* encoding;
        const char* delimiter;
        QStringList columns;
        int duplicates;
    };
    const QByteArray rows =
        "namn;belopp;not\nAcme;007;a\nAcme;7;b\n\"Acme\";7.0;c\nBeta;1.50;d\nBeta;1.5;d\n";
    const QByteArray vendors = "vendor,amount,note\nAcme,10,a\nAcme,10,b\nAcme,11,c\nAcme,10,d\n";
    const Case cases[] = {
        {"two mapped columns", vendors, "utf8", ",", {"vendor", "amount"}, 2},
        {"one mapped column", vendors, "utf8", ",", {"vendor"}, 3},
        {"whole rows when no column is in the header", vendors, "utf8", ",", {"missing"}, 0},
        {"numbers compare as written back", rows, "utf8", ";", {"namn", "belopp"}, 2},
        {"a repeated header column counts its last", "a,a\n1,2\n3,2\n", "utf8", ",", {"a"}, 1},
        {"a missing cell equals an empty one", "a,b\nx\nx,\n", "utf8", ",", {"a", "b"}, 1},
        {"whole rows differ by their cell count", "a,b\nx\nx,\n", "utf8", ",", {}, 0},
        {"whole rows differ by a trailing empty cell", "a;b\nx;y\nx;y;\nx;y;;\nx;y;\n", "utf8", ";", {}, 1},
        {"byte order mark dropped", "\xEF\xBB\xBFid,v\n1,x\n1,x\n", "utf8", ",", {"id"}, 1},
        {"invalid UTF-8 read as Latin-1",
         "namn;ort\n\xC5sa;G\xF6teborg\n\xC5sa;X\n",
         "utf8",
         ";",
         {"namn"},
         1},
        {"Latin-1 asked for", "namn\n\xC3\x85sa\n\xC3\x85sa\n", "latin1", ",", {"namn"}, 1},
        {"UTF-16 asked for",
         utf16("namn\nÅsa\nÅsa\n", QStringEncoder::Utf16LE, false),
         "utf16",
         ",",
         {"namn"},
         1},
        {"header only", "a;b\n", "utf8", ";", {"a"}, 0},
        {"empty", "", "utf8", ",", {"a"}, 0},
        // Cells split inside a character are compared as the decoded text shows them.
        {"delimiter outside ASCII", "h\xC2\xA7k\n\xC3\xA7\n\xC2\xA7\n", "utf8", "\u00A7", {}, 1},
    };
    for (const Case& c : cases) {
        const QString delimiter = QString::fromUtf8(c.delimiter);
        EXPECT_EQ(sample(c.bytes, delimiter, c.encoding, c.columns, 4).duplicates, c.duplicates) << c.name;
        EXPECT_EQ(sample(c.bytes, delimiter, c.encoding, c.columns, 0).duplicates, c.duplicates) << c.name;
    }
}

// Sources that would make the reader hold what grows with them: each is refused with a message for
// the user instead.
TEST(CsvBounds, ACellOrRowBeyondTheBoundsIsRefused) {
    const QByteArray bigCell(2 * 1024 * 1024, 'x');
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"a cell of 2 MB", "a;b\n1;" + bigCell + "\n2;3\n", "En cell i filen är större än 1 MB"},
        {"an unclosed quote", "a;b\n1;\"" + bigCell, "En cell i filen är större än 1 MB"},
        {"a quoted cell of 2 MB", "a;b\n1;\"" + bigCell + "\"\n", "En cell i filen är större än 1 MB"},
        {"200 000 cells on one line", "a;b\n" + QByteArray("x;").repeated(200'000) + "\n", "En rad i filen"},
        {"a row of 18 MB", "a\n" + QByteArray(QByteArray(900'000, 'y') + ";").repeated(20) + "\n",
         "En rad i filen"},
    };
    for (const auto& c : cases) {
        for (const qsizetype keptRows : {qsizetype(0), qsizetype(10)}) {
            try {
                sample(c.bytes, ";", "utf8", {}, keptRows);
                ADD_FAILURE() << c.name << " was read";
            } catch (const CsvSourceTooLarge& error) {
                EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QString::fromUtf8(c.message)))
                    << c.name;
            }
        }
    }
    // Just within the bounds.
    const QByteArray fits =
        "a;b\n1;" + QByteArray(1024 * 1024, 'x') + "\n" + QByteArray("x;").repeated(99'999) + "\n";
    EXPECT_EQ(sample(fits, ";").firstRows.size(), 3);
}

// Rows told apart by millions: a file of 3.3 million distinct rows is counted whole; one of more
// distinct rows than the bound holds keeps its first rows and says its duplicates are not counted.
TEST(CsvDuplicates, MillionsOfDistinctRowsAreCountedOrLeftUncountedWithTheFirstRowsKept) {
    const struct {
        const char* name;
        int rows;
        std::optional<int> duplicates;
    } cases[] = {
        {"3.3 million rows", 3'300'000, 1},
        {"12 million rows", 12'000'000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = "nr\n";
        text.reserve(qsizetype(c.rows) * 10);
        for (int i = 0; i < c.rows; ++i)
            text += 'r' + QByteArray::number(i) + '\n';
        text += "r0\n";
        const CsvSample read = sample(text, ",", "utf8", {}, 3);
        EXPECT_EQ(read.firstRows, QList<QStringList>({{"nr"}, {"r0"}, {"r1"}}));
        EXPECT_EQ(read.duplicates, c.duplicates);
    }
}

// Text is told from what only looks like it: a replacement character written in UTF-8 is text, one
// that UTF-16 decoding makes is not, and random bytes are neither UTF-16 nor text.
TEST(CsvText, TextIsToldFromBinary) {
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    std::mt19937 bytes(7);
    for (char& byte : noise)
        byte = char(bytes());
    const QByteArray loneSurrogate =
        utf16("namn;ort\nÅsa;", QStringEncoder::Utf16LE, true) + QByteArray("\x00\xD8\x0A\x00", 4);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* encoding;
        bool text;
    } cases[] = {
        {"UTF-8 holding a replacement character", "namn;ort\n\xC3\x85sa;\xEF\xBF\xBD\n", "utf8", true},
        {"UTF-16", utf16("namn;ort\nÅsa;Umeå\n", QStringEncoder::Utf16LE, false), "utf16", true},
        {"UTF-16 with a lone surrogate", loneSurrogate, "utf16", false},
        {"Latin-1", "namn;ort\n\xC5sa;Ume\xE5\n", "latin1", true},
        {"random bytes", noise, "latin1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer source;
        source.setData(c.bytes);
        source.open(QIODevice::ReadOnly);
        const CsvSettings detected = detectCsvSettings(source);
        EXPECT_EQ(detected.encoding, QString::fromUtf8(c.encoding));
        EXPECT_EQ(looksLikeText(source, detected), c.text);
    }
}

TEST(CsvDecoding, TheFileDecidesUnlessLatin1IsAskedFor) {
    EXPECT_EQ(rowsOf("namn;ort\n\xc5sa;G\xf6teborg", ";")[1], QStringList({"Åsa", "Göteborg"}));
    EXPECT_EQ(sample("\xC3\x85sa", ",", "latin1").firstRows,
              QList<QStringList>({{QString::fromUtf8("Ã\u0085sa")}}));
    const QByteArray wide = utf16("namn\nÅsa\n", QStringEncoder::Utf16LE, true);
    EXPECT_EQ(sample(wide, ",", "utf8").firstRows, QList<QStringList>({{"namn"}, {"Åsa"}}));
}

} // namespace
} // namespace vemlok
