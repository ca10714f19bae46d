#include "shared/services/onboarding/csv_source.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <csv.h>
#include <memory>

namespace vemlok {
namespace {

// A cell that reads as a number, written back as the number's own text.
QString roundTripped(const QString& cell) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    if (integer.match(cell).hasMatch()) {
        bool ok = false;
        const qlonglong value = cell.toLongLong(&ok);
        if (ok)
            return QString::number(value);
    }
    if (!decimal.match(cell).hasMatch())
        return cell;
    const double value = cell.toDouble();
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e21)
        return QString::number(value, 'f', 0) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

struct RowCollector {
    QList<QStringList> rows;
    QStringList current;
    qsizetype maxRows = -1;

    bool full() const { return maxRows >= 0 && rows.size() >= maxRows; }
};

void onField(void* data, size_t length, void* context) {
    auto* collector = static_cast<RowCollector*>(context);
    collector->current += roundTripped(QString::fromUtf8(static_cast<const char*>(data), qsizetype(length)));
}

void onRowEnd(int, void* context) {
    auto* collector = static_cast<RowCollector*>(context);
    if (!collector->current.isEmpty() && !collector->full())
        collector->rows += collector->current;
    collector->current.clear();
}

int noSpace(unsigned char) {
    return 0; // blanks belong to the field
}

int lineFeedEndsRow(unsigned char c) {
    return c == '\n' ? 1 : 0;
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
    QList<QStringView> lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines += line;
        if (lines.size() == 5)
            break;
    }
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

QList<QStringList> readCsvRows(const QString& text, const QString& delimiter, qsizetype maxRows) {
    csv_parser parser;
    if (csv_init(&parser, 0) != 0)
        return {};
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> cleanup(&parser, csv_free);
    csv_set_delim(&parser,
                  static_cast<unsigned char>(delimiter.isEmpty() ? ',' : delimiter.at(0).toLatin1()));
    csv_set_quote(&parser, '"');
    csv_set_space_func(&parser, noSpace);
    csv_set_term_func(&parser, lineFeedEndsRow);

    RowCollector collector{.maxRows = maxRows};
    const QByteArray utf8 = text.toUtf8();
    // In slices, so that reading stops soon after the last row wanted.
    constexpr qsizetype slice = 64 * 1024;
    for (qsizetype at = 0; at < utf8.size() && !collector.full(); at += slice) {
        const qsizetype length = std::min(slice, utf8.size() - at);
        if (csv_parse(&parser, utf8.constData() + at, size_t(length), onField, onRowEnd, &collector) !=
            size_t(length))
            return collector.rows; // malformed: what was read so far
    }
    if (!collector.full())
        csv_fini(&parser, onField, onRowEnd, &collector);
    return collector.rows;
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
    if (rows.size() < 2)
        return 0;
    QList<qsizetype> picked;
    for (const QString& column : columns) {
        if (const qsizetype at = rows.first().lastIndexOf(column); at >= 0)
            picked += at;
    }
    QSet<QStringList> seen;
    int duplicates = 0;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QStringList key;
        if (picked.isEmpty()) {
            key = rows[r];
        } else {
            for (const qsizetype at : picked)
                key += rows[r].value(at);
        }
        if (seen.contains(key))
            ++duplicates;
        else
            seen.insert(key);
    }
    return duplicates;
}

} // namespace vemlok
