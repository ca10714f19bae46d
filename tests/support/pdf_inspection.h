#pragma once

#include <QByteArray>
#include <QList>
#include <QPdfDocument>
#include <QProcess>
#include <QSizeF>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace vemlok::test {

// The page sizes in points of a PDF as the platform's reader sees it; empty when it cannot read it.
inline QList<QSizeF> pdfPageSizes(const QByteArray& pdf) {
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return {};
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None)
        return {};
    QList<QSizeF> sizes;
    for (int page = 0; page < document.pageCount(); ++page)
        sizes.append(document.pagePointSize(page));
    return sizes;
}

// The text of a PDF as pdftotext gives it back, ligatures such as "ﬂ" spelt out.
inline QString pdfText(const QByteArray& pdf) {
    QTemporaryFile file;
    EXPECT_TRUE(file.open() && file.write(pdf) == pdf.size() && file.flush());
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), file.fileName(), QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace vemlok::test
