#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

class QIODevice;

namespace vemlok {

// CSV sources are read in slices from the start of the device: what is held stays the same
// whatever the size of the source.

// A source beyond what one reading holds: a cell of more than 1 MB (an unclosed quote runs to the
// end), or a row of more than 16 MB or 100 000 cells. The message is for the user.
class CsvSourceTooLarge final : public std::runtime_error {
public:
    explicit CsvSourceTooLarge(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

struct CsvSettings final {
    QString delimiter;
    QString encoding; // "utf8", "latin1" or "utf16"

    bool operator==(const CsvSettings&) const = default;
};

// The encoding: UTF-16 when the source starts with its byte order mark or its first bytes hold
// zero bytes on one side of each pair (no text of another encoding does), else UTF-8 when the whole source is
// valid UTF-8, else Latin-1. The delimiter: ",", ";" or a tab, the one that occurs most often in the first
// five non-blank lines (a CR, an LF or both end a line), ties to the earlier one, "," when none occurs.
CsvSettings detectCsvSettings(QIODevice& source);

struct CsvSample final {
    // The first rows: fields split at the delimiter, double-quoted fields, rows ended by a CR, an LF
    // or both, blanks kept, rows without a field dropped, numbers read and written back ("007"
    // gives "7"). Fewer when the text cannot be read further.
    QList<QStringList> firstRows;
    // The rows after the header whose values in the given columns (all columns when none of them is
    // in the header) repeat those of an earlier row; none when the source has more distinct rows than
    // 192 MB keeps, which are then not read on after the first rows.
    std::optional<int> duplicates = 0;
};

// One pass over a CSV source: its first `keptRows` rows and the duplicates of all its rows. The
// encoding "latin1" and "utf16" are taken as asked; any other reads UTF-16 or UTF-8 when the source
// is so, else Latin-1. Throws CsvSourceTooLarge.
CsvSample sampleCsv(QIODevice& source, const CsvSettings& settings, const QStringList& columns,
                    qsizetype keptRows);

// Whether the start of the source reads as text in the encoding a sample would take: no zero
// characters, none that cannot be decoded and hardly any control characters, which only binary files
// are full of. A replacement character that the text itself holds is text.
bool looksLikeText(QIODevice& source, const CsvSettings& settings);

// The bytes of a CSV file as UTF-8 when they are UTF-16 (by the byte order mark or the zero bytes,
// as a sample finds it), without the mark; any other bytes as they are.
QByteArray utf16CsvAsUtf8(const QByteArray& bytes);

using CsvRecord = QList<std::pair<QString, QString>>;

// The rows after the header as header cell to cell, for as many columns as both have; a repeated
// header cell keeps its last column.
QList<CsvRecord> csvRecords(const QList<QStringList>& rows);

} // namespace vemlok
