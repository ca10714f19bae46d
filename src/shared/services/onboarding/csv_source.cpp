#include "shared/services/onboarding/csv_source.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <QStringDecoder>

#include <array>
#include <cmath>
#include <cstring>
#include <csv.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemlok {
namespace {

constexpr qsizetype sliceBytes = 64 * 1024;

// What one reading holds at most, whatever the source: no cell, row or onboarding file of real data
// comes near.
constexpr size_t maxCellBytes = 1024 * 1024;
constexpr size_t maxRowBytes = 16 * 1024 * 1024;
constexpr size_t maxRowCells = 100'000;
constexpr size_t maxDistinctRowBytes = 192 * 1024 * 1024;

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
    // Whether the cell fitted within the bounds of a row.
    bool addCell(const char* data, size_t length) {
        if (m_ends.size() >= maxRowCells || m_bytes.size() + length > maxRowBytes)
            return false;
        m_bytes.append(data, length);
        m_ends.push_back(m_bytes.size());
        return true;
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

enum class Decoding { utf8, latin1, utf16le, utf16be };

// How much of the bytes ends with a whole UTF-8 character; the rest waits for the next slice.
qsizetype wholeCharacters(QByteArrayView bytes) {
    qsizetype start = bytes.size();
    int continuations = 0;
    while (start > 0 && continuations < 4 && (uchar(bytes[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++continuations;
    }
    if (start == 0)
        return bytes.size();
    const uchar lead = uchar(bytes[start - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return continuations + 1 < length ? start - 1 : bytes.size();
}

// The source from its start as UTF-8 text, slice by slice; each slice ends with a whole character.
class Utf8Slices final {
public:
    Utf8Slices(QIODevice& source, Decoding decoding)
        : m_source(source)
        , m_decoding(decoding) {
        m_source.seek(0);
        if (decoding == Decoding::utf16le || decoding == Decoding::utf16be)
            m_utf16 = QStringDecoder(decoding == Decoding::utf16le ? QStringDecoder::Utf16LE
                                                                   : QStringDecoder::Utf16BE);
    }

    // Empty at the end of the source.
    QByteArray next() {
        QByteArray text;
        while (text.isEmpty() && !m_finished) {
            QByteArray bytes = m_source.read(sliceBytes);
            m_finished = bytes.isEmpty();
            text = converted(std::move(bytes));
        }
        return text;
    }

    // Whether every slice so far was valid UTF-8, or UTF-16.
    bool valid() const { return m_valid; }

private:
    QByteArray converted(QByteArray bytes) {
        switch (m_decoding) {
        case Decoding::latin1:
            return QString::fromLatin1(bytes).toUtf8();
        case Decoding::utf16le:
        case Decoding::utf16be: {
            // A character of two units may stand across two slices: its first unit waits.
            QString text = std::exchange(m_carriedUnit, {}) + QString(m_utf16.decode(bytes));
            if (!m_finished && !text.isEmpty() && text.back().isHighSurrogate()) {
                m_carriedUnit = text.back();
                text.chop(1);
            }
            m_valid = m_valid && !m_utf16.hasError() && QStringView(text).isValidUtf16();
            return text.toUtf8();
        }
        case Decoding::utf8:
            break;
        }
        bytes.prepend(std::exchange(m_carried, {}));
        if (m_atStart && bytes.size() >= 3) {
            m_atStart = false;
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3); // decoding drops the byte order mark
        }
        const qsizetype whole = m_finished ? bytes.size() : wholeCharacters(bytes);
        m_carried = bytes.sliced(whole);
        bytes.truncate(whole);
        m_valid = m_valid && QByteArrayView(bytes).isValidUtf8();
        return bytes;
    }

    QIODevice& m_source;
    Decoding m_decoding;
    QStringDecoder m_utf16;
    QString m_carriedUnit;
    QByteArray m_carried;
    bool m_atStart = true;
    bool m_finished = false;
    bool m_valid = true;
};

// UTF-16 by its byte order mark or by zero bytes among the first, which no other text has: the
// zeros fall on the high byte of the Latin characters (and of a CSV's delimiters and digits in any
// script), so that they fill an eighth of the bytes on one side at least and hardly any on the
// other. A binary file's zeros fall on both sides alike.
std::optional<Decoding> utf16Of(QIODevice& source) {
    source.seek(0);
    const QByteArray start = source.peek(4096);
    if (start.startsWith("\xFF\xFE"))
        return Decoding::utf16le;
    if (start.startsWith("\xFE\xFF"))
        return Decoding::utf16be;
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i < start.size(); ++i) {
        if (start[i] == '\0')
            ++(i % 2 == 0 ? evenZeros : oddZeros);
    }
    const qsizetype more = std::max(evenZeros, oddZeros);
    const qsizetype fewer = std::min(evenZeros, oddZeros);
    if (more == 0 || more * 16 < start.size() || fewer * 10 > more)
        return std::nullopt;
    return oddZeros > evenZeros ? Decoding::utf16le : Decoding::utf16be;
}

bool isValidUtf8(QIODevice& source) {
    Utf8Slices slices(source, Decoding::utf8);
    while (!slices.next().isEmpty() && slices.valid()) {
    }
    return slices.valid();
}

QString encodingName(Decoding decoding) {
    switch (decoding) {
    case Decoding::utf8:
        return QStringLiteral("utf8");
    case Decoding::latin1:
        return QStringLiteral("latin1");
    case Decoding::utf16le:
    case Decoding::utf16be:
        break;
    }
    return QStringLiteral("utf16");
}

// Counts the delimiter candidates in the first five non-blank lines, as the text streams by.
class DelimiterCount final {
public:
    void add(QStringView text) {
        for (const QChar c : text) {
            if (done())
                return;
            if (c == u'\r' || c == u'\n') {
                endLine();
            } else {
                m_lineHasText = m_lineHasText || !c.isSpace();
                if (const qsizetype at = candidates.indexOf(c); at >= 0)
                    ++m_line[size_t(at)];
            }
        }
    }
    bool done() const { return m_lines == 5; }

    QString delimiter() {
        endLine();
        qsizetype best = 0;
        for (qsizetype i = 1; i < candidates.size(); ++i) {
            if (m_total[size_t(i)] > m_total[size_t(best)])
                best = i;
        }
        return candidates.at(best);
    }

private:
    void endLine() {
        if (m_lineHasText && !done()) {
            for (size_t i = 0; i < m_total.size(); ++i)
                m_total[i] += m_line[i];
            ++m_lines;
        }
        m_line = {};
        m_lineHasText = false;
    }

    static inline const QString candidates = QStringLiteral(",;\t");
    std::array<qsizetype, 3> m_total{};
    std::array<qsizetype, 3> m_line{};
    bool m_lineHasText = false;
    int m_lines = 0;
};

// Hands each row with at least one field to `onRow` until it answers false or the text cannot be
// read further.
using RowHandler = std::function<bool(const RawRow&)>;

struct RowReading {
    RawRow row;
    const RowHandler& onRow;
    bool stopped = false;
    bool rowTooLarge = false;
};

void onField(void* data, size_t length, void* context) {
    auto* reading = static_cast<RowReading*>(context);
    if (!reading->row.addCell(static_cast<const char*>(data), length))
        reading->rowTooLarge = true;
}

void onRowEnd(int, void* context) {
    auto* reading = static_cast<RowReading*>(context);
    if (reading->row.size() > 0 && !reading->stopped && !reading->rowTooLarge)
        reading->stopped = !reading->onRow(reading->row);
    reading->row.clear();
}

int noSpace(unsigned char) {
    return 0; // blanks belong to the field
}

// Outside quotes; the empty row between a CR and its LF has no field and is dropped.
int lineEndEndsRow(unsigned char c) {
    return c == '\n' || c == '\r' ? 1 : 0;
}

char delimiterByte(const QString& delimiter) {
    return delimiter.isEmpty() ? ',' : delimiter.at(0).toLatin1();
}

void readRawRows(Utf8Slices& text, const QString& delimiter, const RowHandler& onRow) {
    csv_parser parser;
    if (csv_init(&parser, 0) != 0)
        return;
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> cleanup(&parser, csv_free);
    csv_set_delim(&parser, static_cast<unsigned char>(delimiterByte(delimiter)));
    csv_set_quote(&parser, '"');
    csv_set_space_func(&parser, noSpace);
    csv_set_term_func(&parser, lineEndEndsRow);

    RowReading reading{.onRow = onRow};
    const auto checkBounds = [&parser, &reading] {
        // A cell is gathered by the parser until it ends; an unclosed quote never ends it.
        if (parser.entry_pos > maxCellBytes)
            throw CsvSourceTooLarge(
                QStringLiteral("En cell i filen är större än 1 MB, så filen läses inte."));
        if (reading.rowTooLarge)
            throw CsvSourceTooLarge(
                QStringLiteral("En rad i filen är längre än 16 MB eller har fler än 100 000 celler, så filen "
                               "läses inte."));
    };
    for (QByteArray slice = text.next(); !slice.isEmpty() && !reading.stopped; slice = text.next()) {
        if (csv_parse(&parser, slice.constData(), size_t(slice.size()), onField, onRowEnd, &reading) !=
            size_t(slice.size()))
            return; // malformed: what was read so far
        checkBounds();
    }
    if (!reading.stopped)
        csv_fini(&parser, onField, onRowEnd, &reading);
    checkBounds();
}

// The keys seen, each kept once: looked up by a digest and compared whole, so that two different rows
// never count as one. What they hold is bounded: one slot of 8 bytes a key and the key itself with
// its length; past the bound, no more keys are taken.
class DistinctKeys final {
public:
    // Whether the key is new; none when it would not fit within the bound.
    std::optional<bool> insert(std::string_view key) {
        const quint64 digest = qHashBits(key.data(), key.size(), 0x9e3779b97f4a7c15u);
        const quint64 mark = digest & ~offsetBits;
        if ((m_count + 1) * 4 > m_slots.size() * 3 && !grow())
            return std::nullopt;
        for (size_t at = digest & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            quint64& slot = m_slots[at];
            if (slot == 0) {
                if (!fits(sizeof(quint32) + key.size()))
                    return std::nullopt;
                slot = mark | (m_keys.size() + 1);
                const auto length = quint32(key.size());
                m_keys.append(reinterpret_cast<const char*>(&length), sizeof length);
                m_keys.append(key);
                ++m_count;
                return true;
            }
            if ((slot & ~offsetBits) == mark && keyAt(slot) == key)
                return false;
        }
    }

private:
    // A slot: the digest's high bits over the place of the key in m_keys plus one (0: free).
    static constexpr quint64 offsetBits = (quint64(1) << 40) - 1;

    std::string_view keyAt(quint64 slot) const {
        const size_t offset = size_t((slot & offsetBits) - 1);
        quint32 length = 0;
        std::memcpy(&length, m_keys.data() + offset, sizeof length);
        return std::string_view(m_keys).substr(offset + sizeof length, length);
    }

    bool fits(size_t moreBytes) const {
        return m_keys.size() + moreBytes + m_slots.size() * sizeof(quint64) <= maxDistinctRowBytes;
    }

    bool grow() {
        const size_t slotCount = std::max<size_t>(1024, m_slots.size() * 2);
        if (!fits((slotCount - m_slots.size()) * sizeof(quint64)))
            return false;
        std::vector<quint64> grown(slotCount);
        for (const quint64 slot : m_slots) {
            if (slot == 0)
                continue;
            const std::string_view key = keyAt(slot);
            size_t at = qHashBits(key.data(), key.size(), 0x9e3779b97f4a7c15u) & (slotCount - 1);
            while (grown[at] != 0)
                at = (at + 1) & (slotCount - 1);
            grown[at] = slot;
        }
        m_slots = std::move(grown);
        return true;
    }

    std::string m_keys;
    std::vector<quint64> m_slots;
    size_t m_count = 0;
};

// Counts the rows whose values in the picked columns repeat those of an earlier row. The values are
// compared as UTF-8 bytes, each prefixed by its length, so that no two different rows share a key.
// Each cell is at most maxCellBytes, so its length takes four bytes.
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
        if (!m_count)
            return;
        m_key.clear();
        if (m_picked.isEmpty()) {
            for (qsizetype i = 0; i < cellCount; ++i)
                appendToKey(cellBytes(i));
        } else {
            for (const qsizetype at : m_picked)
                appendToKey(at < cellCount ? cellBytes(at) : QByteArray());
        }
        const std::optional<bool> isNew = m_seen.insert(m_key);
        if (!isNew)
            m_count.reset();
        else if (!*isNew)
            ++*m_count;
    }

    // None once the rows were too many and too different to be told apart within the bound.
    std::optional<int> count() const { return m_count; }

private:
    void appendToKey(const QByteArray& value) {
        const auto length = quint32(value.size());
        m_key.append(reinterpret_cast<const char*>(&length), sizeof length);
        m_key.append(value.constData(), size_t(value.size()));
    }

    QList<qsizetype> m_picked;
    std::string m_key;
    DistinctKeys m_seen;
    std::optional<int> m_count = 0;
};

// Of a sample read with one decoding: whether that decoding held to the end.
struct DecodedSample {
    CsvSample sample;
    bool valid = true;
};

DecodedSample sampleWith(QIODevice& source, Decoding decoding, const QString& delimiter,
                         const QStringList& columns, qsizetype keptRows) {
    // Cells split at a delimiter outside ASCII may be broken UTF-8, which decoding alone makes equal.
    const bool cellsAreWholeUtf8 = uchar(delimiterByte(delimiter)) < 0x80;
    Utf8Slices text(source, decoding);
    CsvSample sample;
    std::optional<DuplicateRows> duplicates;
    readRawRows(text, delimiter, [&](const RawRow& row) {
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
        // Text that is not UTF-8 is read again as Latin-1, and rows that cannot be counted need
        // not be read once the first are kept: no need to read on.
        return text.valid() && (duplicates->count() || sample.firstRows.size() < keptRows);
    });
    sample.duplicates = duplicates ? duplicates->count() : 0;
    return {std::move(sample), text.valid()};
}

} // namespace

CsvSettings detectCsvSettings(QIODevice& source) {
    const Decoding decoding =
        utf16Of(source).value_or(isValidUtf8(source) ? Decoding::utf8 : Decoding::latin1);
    Utf8Slices text(source, decoding);
    DelimiterCount count;
    for (QByteArray slice = text.next(); !slice.isEmpty() && !count.done(); slice = text.next())
        count.add(QString::fromUtf8(slice));
    return {count.delimiter(), encodingName(decoding)};
}

QList<CsvRecord> csvRecords(const QList<QStringList>& rows) {
    QList<CsvRecord> records;
    if (rows.isEmpty())
        return records;
    const QStringList& header = rows.first();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        CsvRecord record;
        QHash<QString, qsizetype> placeOf;
        const qsizetype columns = std::min(header.size(), rows[r].size());
        for (qsizetype c = 0; c < columns; ++c) {
            if (const auto place = placeOf.constFind(header[c]); place != placeOf.cend()) {
                record[*place].second = rows[r][c];
            } else {
                placeOf.insert(header[c], record.size());
                record += {header[c], rows[r][c]};
            }
        }
        records += record;
    }
    return records;
}

QByteArray utf16CsvAsUtf8(const QByteArray& bytes) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    const std::optional<Decoding> utf16 = utf16Of(source);
    if (!utf16)
        return bytes;
    QStringDecoder decoder(*utf16 == Decoding::utf16le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text.toUtf8();
}

bool looksLikeText(QIODevice& source, const CsvSettings& settings) {
    const QString encoding = settings.encoding.toLower();
    Decoding decoding = Decoding::latin1;
    if (encoding != QLatin1String("latin1")) {
        if (const std::optional<Decoding> utf16 = utf16Of(source)) {
            decoding = *utf16;
        } else if (encoding == QLatin1String("utf16")) {
            decoding = Decoding::utf16le;
        } else {
            Utf8Slices probe(source, Decoding::utf8);
            probe.next();
            decoding = probe.valid() ? Decoding::utf8 : Decoding::latin1;
        }
    }
    Utf8Slices slices(source, decoding);
    const QString text = QString::fromUtf8(slices.next());
    // A replacement character written in the text is text; one made by decoding is not.
    if (!slices.valid())
        return false;
    qsizetype controls = 0;
    for (const QChar c : text) {
        if (c.isNull())
            return false;
        const bool layout = c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
        if ((c.unicode() < 0x20 || c.unicode() == 0x7F) && !layout)
            ++controls;
    }
    return controls * 100 <= text.size();
}

CsvSample sampleCsv(QIODevice& source, const CsvSettings& settings, const QStringList& columns,
                    qsizetype keptRows) {
    const QString encoding = settings.encoding.toLower();
    if (encoding == QLatin1String("latin1"))
        return sampleWith(source, Decoding::latin1, settings.delimiter, columns, keptRows).sample;
    const std::optional<Decoding> utf16 = utf16Of(source);
    if (utf16 || encoding == QLatin1String("utf16"))
        return sampleWith(source, utf16.value_or(Decoding::utf16le), settings.delimiter, columns, keptRows)
            .sample;
    DecodedSample asUtf8 = sampleWith(source, Decoding::utf8, settings.delimiter, columns, keptRows);
    if (asUtf8.valid)
        return std::move(asUtf8.sample);
    return sampleWith(source, Decoding::latin1, settings.delimiter, columns, keptRows).sample;
}

} // namespace vemlok
