#pragma once

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTransform>

namespace vemlok::test {

// The family of the Roboto regular face, loaded from the installed font package.
inline QString robotoFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Roboto") : families.first();
    }();
    return family;
}

// A white page filled with upright Swedish paragraphs in Roboto; with ruled set, a rule under each
// line touches the letters.
inline QImage textPage(QSize size, int pixelSize, bool ruled = false) {
    static const QString paragraph = QStringLiteral(
        "Ventilationen i trapphus B kontrollerades på tisdagen. Filtren i aggregatet byttes och "
        "luftflödena justerades enligt protokollet. Fläktrummets dörr saknar skylt; åtgärdas inom "
        "två veckor. Hissens nödtelefon provringdes, svar efter sju signaler. Taket på gårdshuset "
        "har lösa plåtar vid skorstenen, och hängrännan läcker vid stuprör fyra. Jordfelsbrytaren i "
        "tvättstugan löste ut vid provning och är ersatt. Brandlarmet i källaren fungerar. ");
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(robotoFamily());
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int margin = size.width() / 12;
    const QRect area(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin);
    QString text;
    while (text.size() < 4000)
        text += paragraph;
    painter.drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    if (ruled) {
        const QFontMetrics metrics(font);
        painter.setPen(QPen(Qt::black, 2));
        for (int y = area.top() + metrics.ascent() + 1; y < area.bottom(); y += metrics.lineSpacing())
            painter.drawLine(area.left(), y, area.right(), y);
    }
    return page;
}

// The image turned clockwise by the degrees (negative: anticlockwise).
inline QImage turnedImage(const QImage& image, int clockwiseDegrees) {
    return image.transformed(QTransform().rotate(clockwiseDegrees));
}

} // namespace vemlok::test
