#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace vemlok::test {

// A PDF of the given number of pages; each page shows its number. Page i takes sizes[i] when given,
// else A4.
inline QByteArray makePdf(int pages, const QList<QPageSize>& sizes = {}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    auto sizeOf = [&sizes](int page) { return page < sizes.size() ? sizes[page] : QPageSize(QPageSize::A4); };
    writer.setPageSize(sizeOf(0));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            writer.setPageSize(sizeOf(page));
            writer.newPage();
        }
        painter.drawText(QPointF(40, 60), QStringLiteral("Sida %1").arg(page + 1));
    }
    painter.end();
    return bytes;
}

} // namespace vemlok::test
