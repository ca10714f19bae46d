#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vemlok {

template <typename T>
class Task;

// What the attachment viewer prints and saves: attachments turned and made into PDF documents.

// A4 in points, and the margins of image pages and text pages.
inline constexpr double a4WidthPoints = 595.28;
inline constexpr double a4HeightPoints = 841.89;
inline constexpr double imagePageMarginPoints = 16;
inline constexpr double textPageMarginPoints = 32;

// The text after the last "." in lower case; "" without a "." or when it is the last character.
QString extensionOf(const QString& name);

// The text before the last "." unless that "." is the first character; else the whole name.
QString stripExtension(const QString& name);

// A printable PDF of the attachment, chosen by its name alone: a PDF as it is (or rasterised and
// turned), an image on an image page, a text-like file on text pages; none for other kinds.
Task<std::optional<QByteArray>> buildPrintablePdf(QByteArray bytes, QString name, int quarterTurns);

// One A4 page per image, landscape for a wide picture, the picture centred inside the margins and
// read at most at the printed page size (pdf_raster::printedLongestSide on its longest side), so that
// a camera photo beyond the decoder's memory bound prints too. Throws when an image cannot be decoded.
QByteArray imagesToPdf(const QList<QByteArray>& images);

// The text on as many A4 portrait pages as it needs, in the writer's default font at 10 points.
QByteArray textToPdf(const QString& text);

// The image turned clockwise by the quarter turns as a PNG of at most the printed page size; the
// bytes as they are for no turn. Throws "Kunde inte rotera bilden" when no PNG comes out.
QByteArray rotateImageBytes(const QByteArray& bytes, int quarterTurns);

} // namespace vemlok
