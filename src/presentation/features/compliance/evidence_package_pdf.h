#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vemlok {

template <typename T>
class Task;

// One evidence file: the encoded images that become its pages (one for a picture, one per rendered
// page of a PDF; empty when the file was not included), its label (the file name, and which pages
// when a PDF was cut), and why pages or the whole file were left out.
struct EvidencePackageAttachment final {
    QList<QByteArray> pageImages;
    QString label;
    std::optional<QString> note;
    // Left out for a failure (it could not be fetched or read), not by the package's rules.
    bool failed = false;
};

// The evidence of one property, in evidence order.
struct EvidencePackageProperty final {
    QString name;
    QList<EvidencePackageAttachment> attachments;

    int evidencePageCount() const;
};

// The long side in pixels of a picture on a page of the package: the page's picture area at print
// resolution.
inline constexpr int evidenceImageLongestSide = 3200;

// "sida 4" for one page, else "sida 2–5" with an en dash.
QString evidencePageRange(int first, int last);
// The contents pages for that many listed properties: 34 lines on the first, 38 on each further one.
int evidenceContentsPageCount(int properties);

// The package: contents, then per property with page images a title page and one page per image, and
// last the list of files and pages that were left out, when any were. A larger picture is drawn scaled
// down to evidenceImageLongestSide as it is decoded. Throws when the fonts cannot be read or an image
// cannot be decoded.
QByteArray evidencePackagePdfBytes(const QList<EvidencePackageProperty>& properties);
Task<QByteArray> buildEvidencePackagePdf(QList<EvidencePackageProperty> properties);

} // namespace vemlok
