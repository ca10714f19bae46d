/*
 * Draws one encoded page image, centred in the widget with a shadow around it. shownSize() gives
 * the page's proportions after turning, and both the layout (heightForWidth, sizeHint) and
 * paintEvent() start from it, so the height asked for and the page drawn agree. Painting asks
 * imageFor() for a decoded image, which is kept until another size step is needed. Turning the
 * page leaves that image alone, since the rotation is applied by the painter.
 */
#include "presentation/widgets/page_image_view.h"

#include "presentation/utils/image_bytes.h"

#include <QPainter>

namespace vemlok {
namespace {

constexpr int shadow = 6;
// Decoded sizes step by this many pixels, so resizing the view decodes a page again only now and then.
constexpr int decodeStep = 256;

} // namespace

// The double modulo brings any number of turns into 0 to 3, negative ones too: -1 gives (-1 + 4) %
// 4 = 3.
PageImageView::PageImageView(QByteArray encodedPage, int quarterTurns, QWidget* parent)
    : QWidget(parent)
    , m_encoded(std::move(encodedPage))
    , m_pageSize(shownImageSize(m_encoded))
    , m_quarterTurns(((quarterTurns % 4) + 4) % 4) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PageImageView::setQuarterTurns(int quarterTurns) {
    m_quarterTurns = ((quarterTurns % 4) + 4) % 4;
    // An odd turn swaps width and height, so the layout must ask for the height again before the
    // repaint fits.
    updateGeometry();
    update();
}

QSize PageImageView::shownSize() const {
    // Without bytes there is no image size to read, so the proportions of an A4 sheet stand in.
    const QSize size = m_encoded.isEmpty() ? QSize(210, 297) : m_pageSize;
    return m_quarterTurns % 2 == 1 ? size.transposed() : size;
}

int PageImageView::heightForWidth(int width) const {
    const QSize shown = shownSize();
    // The shadow margin is taken off both sides before scaling and added again afterwards. For 210
    // x 297 at width 400: inner is 388, 388 * 297 / 210 gives 548, and the result is 560.
    const int inner = qMax(1, width - 2 * shadow);
    return inner * shown.height() / qMax(1, shown.width()) + 2 * shadow;
}

QSize PageImageView::sizeHint() const {
    return QSize(400, heightForWidth(400));
}

void PageImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted =
        QSizeF(shownSize())
            .scaled(QSizeF(rect().adjusted(shadow, shadow, -shadow, -shadow).size()), Qt::KeepAspectRatio);
    const QRectF page(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    // Six faint rounded rectangles lie on top of each other, so the shadow is darkest at the page
    // edge, where all overlap. The shift of 2 pixels makes it fall downwards.
    for (int ring = shadow; ring > 0; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawRoundedRect(page.adjusted(-ring, -ring + 2, ring, ring + 2), ring, ring);
    }
    painter.fillRect(page, Qt::white);
    // The image is drawn in a rotated coordinate system, so for odd turns its rectangle needs the
    // unturned proportions to land exactly on the page.
    const QSizeF drawn = m_quarterTurns % 2 == 1 ? fitted.transposed() : fitted;
    const QImage& image = imageFor(drawn * devicePixelRatioF());
    if (image.isNull())
        return;
    painter.translate(page.center());
    painter.rotate(m_quarterTurns * 90.0);
    painter.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), image);
}

const QImage& PageImageView::imageFor(QSizeF drawn) {
    const int wanted = int(qMax(drawn.width(), drawn.height()));
    // Rounds up to the next step above the wanted side: 700 gives (2 + 1) * 256 = 768, and 512
    // also gives 768.
    const int bound = (wanted / decodeStep + 1) * decodeStep;
    if (bound != m_shownBound && !m_encoded.isEmpty()) {
        // The bound is stored before decoding, so a page that fails is not tried again at each
        // repaint of the same size.
        m_shownBound = bound;
        try {
            m_shown = decodeImageBytes(m_encoded, bound);
        } catch (const std::exception&) {
            // A page that cannot be decoded stays white.
            m_shown = QImage();
        }
    }
    return m_shown;
}

} // namespace vemlok
