#include "shared/services/onboarding/csv_source.h"

#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <csv.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace vemlok {
namespace {

constexpr qsizetype noLimit = -1;

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

qsizetype afterDigits(QByteArrayView text, qsizetype at) {
    while (at < text.size() && isAsciiDigit(text[at]))
        ++at;
    return at;
}

qsizetype afterSign(QByteArrayView text, qsizetype at) {
    return at < text.size() && (text[at] == '+' || text[at] == '-') ? at + 1 : at;
}

// A final line feed may follow a number, as it may precede the end of a regular expression match.
QByteArrayView withoutFinalLineFeed(QByteArrayView cell) {
    return cell.endsWith('\n') ? cell.chopped(1) : cell;
}

// [+-]digits
bool readsAsInteger(QByteArrayView cell) {
    const QByteArrayView text = withoutFinalLineFeed(cell);
    const qsizetype digits = afterSign(text, 0);
    const qsizetype end = afterDigits(text, digits);
    return end > digits && end == text.size();
}

// [+-](digits[.][digits] | .digits)[(e|E)[+-]digits]
bool readsAsDecimal(QByteArrayView cell) {
    const QByteArrayView text = withoutFinalLineFeed(cell);
    qsizetype at = afterSign(text, 0);
    if (const qsizetype whole = afterDigits(text, at); whole > at) {
        at = whole < text.size() && text[whole] == '.' ? afterDigits(text, whole + 1) : whole;
    } else {
        if (at >= text.size() || text[at] != '.')
            return false;
        const qsizetype fraction = afterDigits(text, at + 1);
        if (fraction == at + 1)
            return false;
        at = fraction;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        const qsizetype digits = afterSign(text, at + 1);
        const qsizetype end = afterDigits(text, digits);
        if (end == digits)
            return false;
        at = end;
    }
    return at == text.size();
}

// The number's own text for a cell that reads as a number ("007" gives "7", "1.50" gives "1.5",
// "2.0" stays), none for any other cell.
std::optional<QByteArray> numberText(QByteArrayView cell) {
    if (readsAsInteger(cell)) {
        bool ok = false;
        const qlonglong value = cell.toLongLong(&ok);
        if (ok)
            return QByteArray::number(value);
    }
    if (!readsAsDecimal(cell))
        return std::nullopt;
    bool ok = false;
    double value = cell.toDouble(&ok);
    if (!ok) // out of range: the text reading gives the infinity
        value = QString::fromLatin1(cell).toDouble();
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e21)
        return QByteArray::number(value, 'f', 0) + ".0";
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QString cellText(QByteArrayView utf8) {
    if (const std::optional<QByteArray> number = numberText(utf8))
        return QString::fromLatin1(*number);
    return QString::fromUtf8(utf8);
}

// One row's cells as libcsv hands them over, in one buffer reused from row to row.
class RawRow final {
public:
    void addCell(const char* data, size_t length) {
        m_bytes.append(data, length);
        m_ends.push_back(m_bytes.size());
    }
    void clear() {
        m_bytes.clear();
        m_ends.clear();
    }
    qsizetype size() const { return qsizetype(m_ends.size()); }
    QByteArrayView cell(qsizetype i) const {
        const size_t start = i == 0 ? 0 : m_ends[size_t(i) - 1];
        return {m_bytes.data() + start, qsizetype(m_ends[size_t(i)] - start)};
    }
    QStringList texts() const {
        QStringList cells;
        cells.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            cells += cellText(cell(i));
        return cells;
    }

private:
    std::string m_bytes;
    std::vector<size_t> m_ends;
};

// Hands each row with at least one field to `onRow` until it answers false or the text cannot be
// read further.
using RowHandler = std::function<bool(const RawRow&)>;

struct RowReading {
    RawRow row;
    const RowHandler& onRow;
    bool stopped = false;
};

void onField(void* data, size_t length, void* context) {
    static_cast<RowReading*>(context)->row.addCell(static_cast<const char*>(data), length);
}

void onRowEnd(int, void* context) {
    auto* reading = static_cast<RowReading*>(context);
    if (reading->row.size() > 0 && !reading->stopped)
        reading->stopped = !reading->onRow(reading->row);
    reading->row.clear();
}

int noSpace(unsigned char) {
    return 0; // blanks belong to the field
}

int lineFeedEndsRow(unsigned char c) {
    return c == '\n' ? 1 : 0;
}

char delimiterByte(const QString& delimiter) {
    return delimiter.isEmpty() ? ',' : delimiter.at(0).toLatin1();
}

void readRawRows(QByteArrayView utf8, const QString& delimiter, const RowHandler& onRow) {
    csv_parser parser;
    if (csv_init(&parser, 0) != 0)
        return;
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> cleanup(&parser, csv_free);
    csv_set_delim(&parser, static_cast<unsigned char>(delimiterByte(delimiter)));
    csv_set_quote(&parser, '"');
    csv_set_space_func(&parser, noSpace);
    csv_set_term_func(&parser, lineFeedEndsRow);

    RowReading reading{.onRow = onRow};
    // In slices, so that reading stops soon after the last row wanted.
    constexpr qsizetype slice = 64 * 1024;
    for (qsizetype at = 0; at < utf8.size() && !reading.stopped; at += slice) {
        const qsizetype length = std::min(slice, utf8.size() - at);
        if (csv_parse(&parser, utf8.data() + at, size_t(length), onField, onRowEnd, &reading) !=
            size_t(length))
            return; // malformed: what was read so far
    }
    if (!reading.stopped)
        csv_fini(&parser, onField, onRowEnd, &reading);
}

// Counts the rows whose values in the picked columns repeat those of an earlier row. The values are
// compared as UTF-8 bytes, each prefixed by its length, so that no two different rows share a key.
class DuplicateRows final {
public:
    DuplicateRows(const QStringList& header, const QStringList& columns) {
        for (const QString& column : columns) {
            if (const qsizetype at = header.lastIndexOf(column); at >= 0)
                m_picked += at;
        }
    }

    // `cellBytes(i)` gives the UTF-8 text of cell i of a row with `cellCount` cells.
    void add(qsizetype cellCount, const std::function<QByteArray(qsizetype)>& cellBytes) {
        m_key.clear();
        if (m_picked.isEmpty()) {
            for (qsizetype i = 0; i < cellCount; ++i)
                appendToKey(cellBytes(i));
        } else {
            for (const qsizetype at : m_picked)
                appendToKey(at < cellCount ? cellBytes(at) : QByteArray());
        }
        if (!m_seen.insert(m_key).second)
            ++m_count;
    }

    int count() const { return m_count; }

private:
    void appendToKey(const QByteArray& value) {
        const qsizetype length = value.size();
        m_key.append(reinterpret_cast<const char*>(&length), sizeof length);
        m_key.append(value.constData(), size_t(value.size()));
    }

    QList<qsizetype> m_picked;
    std::string m_key;
    std::unordered_set<std::string> m_seen;
    int m_count = 0;
};

QList<QStringView> firstNonBlankLines(QStringView text) {
    QList<QStringView> lines;
    for (QStringView line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines += line;
        if (lines.size() == 5)
            break;
    }
    return lines;
}

QString delimiterOf(const QList<QStringView>& lines) {
    QString best = QStringLiteral(",");
    qsizetype bestScore = -1;
    for (const QString& candidate : {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("\t")}) {
        qsizetype score = 0;
        for (const QStringView line : lines)
            score += line.count(candidate);
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

QByteArray withoutByteOrderMark(const QByteArray& utf8) {
    return utf8.startsWith("\xEF\xBB\xBF") ? utf8.sliced(3) : utf8;
}

} // namespace

DecodedText decodeCsvBytes(const QByteArray& bytes, bool asLatin1) {
    if (!asLatin1) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return {std::move(text), QStringLiteral("utf8")};
    }
    return {QString::fromLatin1(bytes), QStringLiteral("latin1")};
}

QString detectCsvDelimiter(const QString& text) {
    return delimiterOf(firstNonBlankLines(text));
}

CsvSettings detectCsvSettingsOf(const QByteArray& bytes) {
    const bool utf8 = QByteArrayView(bytes).isValidUtf8();
    const QString encoding = utf8 ? QStringLiteral("utf8") : QStringLiteral("latin1");
    // Only the first lines count: decode a prefix that ends after a line feed, longer each time,
    // until it holds the lines or is the whole file.
    for (qsizetype prefix = 64 * 1024;; prefix *= 2) {
        const qsizetype end = prefix >= bytes.size() ? bytes.size() : bytes.lastIndexOf('\n', prefix - 1) + 1;
        const QString text = decodeCsvBytes(bytes.first(end), !utf8).text;
        const QList<QStringView> lines = firstNonBlankLines(text);
        if (lines.size() == 5 || end == bytes.size())
            return {delimiterOf(lines), encoding};
    }
}

QList<QStringList> readCsvRows(const QString& text, const QString& delimiter, qsizetype maxRows) {
    QList<QStringList> rows;
    readRawRows(text.toUtf8(), delimiter, [&rows, maxRows](const RawRow& row) {
        rows += row.texts();
        return maxRows == noLimit || rows.size() < maxRows;
    });
    return rows;
}

QList<CsvRecord> csvRecords(const QList<QStringList>& rows) {
    QList<CsvRecord> records;
    if (rows.isEmpty())
        return records;
    const QStringList& header = rows.first();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        CsvRecord record;
        const qsizetype columns = std::min(header.size(), rows[r].size());
        for (qsizetype c = 0; c < columns; ++c) {
            const auto same = std::find_if(record.begin(), record.end(),
                                           [&](const auto& cell) { return cell.first == header[c]; });
            if (same != record.end())
                same->second = rows[r][c];
            else
                record += {header[c], rows[r][c]};
        }
        records += record;
    }
    return records;
}

int countDuplicateRows(const QList<QStringList>& rows, const QStringList& columns) {
    if (rows.isEmpty())
        return 0;
    DuplicateRows duplicates(rows.first(), columns);
    for (qsizetype r = 1; r < rows.size(); ++r)
        duplicates.add(rows[r].size(), [&row = rows[r]](qsizetype i) { return row[i].toUtf8(); });
    return duplicates.count();
}

CsvSample sampleCsv(const QByteArray& bytes, bool asLatin1, const QString& delimiter,
                    const QStringList& columns, qsizetype keptRows) {
    // The parser reads UTF-8: a Latin-1 file is converted, a UTF-8 one is read as it is, without the
    // byte order mark that decoding drops.
    const bool latin1 = asLatin1 || !QByteArrayView(bytes).isValidUtf8();
    const QByteArray utf8 = latin1 ? decodeCsvBytes(bytes, true).text.toUtf8() : withoutByteOrderMark(bytes);
    // Cells split at a delimiter outside ASCII may be broken UTF-8, which decoding alone makes equal.
    const bool cellsAreWholeUtf8 = uchar(delimiterByte(delimiter)) < 0x80;

    CsvSample sample;
    std::optional<DuplicateRows> duplicates;
    readRawRows(utf8, delimiter, [&](const RawRow& row) {
        if (sample.firstRows.size() < keptRows)
            sample.firstRows += row.texts();
        if (!duplicates) {
            duplicates.emplace(sample.firstRows.isEmpty() ? row.texts() : sample.firstRows.first(), columns);
            return true;
        }
        duplicates->add(row.size(), [&row, cellsAreWholeUtf8](qsizetype i) {
            const QByteArrayView cell = row.cell(i);
            if (!cellsAreWholeUtf8)
                return cellText(cell).toUtf8();
            if (std::optional<QByteArray> number = numberText(cell))
                return *std::move(number);
            return QByteArray::fromRawData(cell.data(), cell.size());
        });
        return true;
    });
    sample.duplicates = duplicates ? duplicates->count() : 0;
    return sample;
}

} // namespace vemlok
