#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace vemlok {

struct DecodedText final {
    QString text;
    QString encoding; // "utf8" or "latin1"
};

// Strict UTF-8 when the bytes are valid UTF-8 (and Latin-1 is not asked for), else Latin-1.
DecodedText decodeCsvBytes(const QByteArray& bytes, bool asLatin1 = false);

// ",", ";" or a tab: the one that occurs most often in the first five non-blank lines, ties to the
// earlier one, "," when none occurs. Only a line feed ends a line.
QString detectCsvDelimiter(const QString& text);

struct CsvSettings final {
    QString delimiter;
    QString encoding;

    bool operator==(const CsvSettings&) const = default;
};

// The delimiter and encoding of a CSV file's bytes, as `decodeCsvBytes` and `detectCsvDelimiter`
// give them for the whole text, decoding no more than the first lines.
CsvSettings detectCsvSettingsOf(const QByteArray& bytes);

// The rows of CSV text: fields split at the delimiter, double-quoted fields, rows ended by a line feed
// only, blanks kept, rows without a field dropped, numbers read and written back ("007" gives "7").
// At most `maxRows` rows; fewer when the text cannot be read further.
QList<QStringList> readCsvRows(const QString& text, const QString& delimiter, qsizetype maxRows = -1);

using CsvRecord = QList<std::pair<QString, QString>>;

// The rows after the header as header cell to cell, for as many columns as both have; a repeated
// header cell keeps its last column.
QList<CsvRecord> csvRecords(const QList<QStringList>& rows);

// The rows after the header whose values in the given columns (all columns when none of them is in
// the header) repeat those of an earlier row.
int countDuplicateRows(const QList<QStringList>& rows, const QStringList& columns);

struct CsvSample final {
    // The first rows, as `readCsvRows` gives them.
    QList<QStringList> firstRows;
    // As `countDuplicateRows` counts them over all rows.
    int duplicates = 0;
};

// One pass over a CSV file's bytes (decoded as `decodeCsvBytes` does): its first `keptRows` rows and
// the duplicates of the whole file, without holding the other rows.
CsvSample sampleCsv(const QByteArray& bytes, bool asLatin1, const QString& delimiter,
                    const QStringList& columns, qsizetype keptRows);

} // namespace vemlok
