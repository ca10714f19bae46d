/*
 * Finds a property's picture address and shows the picture, cropped to fill the widget. The first
 * show starts a single load: the bytes are downloaded, decoded in the background at about the size
 * needed, and handed back to the widget if it still exists. The state moves from loading to loaded
 * or failed, and it decides what is painted and whether the progress circle shows. Errors in the
 * download or decoding end as a null image, which becomes the failed state.
 */
#include "presentation/features/search/hero_image.h"

#include "core/async/background.h"
#include "core/async/network_reply.h"
#include "core/async/task.h"
#include "presentation/theming/material_icons.h"
#include "presentation/widgets/progress_circle.h"
#include "shared/services/property/property_models.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vemlok {
namespace {

constexpr int maxDecodeWidth = 1024;

// The order is the order of preference when several keys hold an address.
const char* const pictureKeys[] = {"imageUrl", "image", "photo", "cover", "thumbnail"};

std::optional<QString> urlOf(const nlohmann::ordered_json& value) {
    if (!value.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>());
    return looksLikeUrl(text) ? std::optional(text) : std::nullopt;
}

// Pictures come from outside pages: one plain manager for all of them, never with the backend's
// token.
QNetworkAccessManager& pictureNetwork() {
    // The manager belongs to the application object and dies with it. The QPointer then turns
    // null, so a later call creates a new one instead of using a dangling pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QImage decode(const QByteArray& bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling is left to the reader so that a large picture need not be held at full size: 4000 by
    // 3000 at width 1000 is read as 1000 by 750. Smaller pictures are not enlarged, and the height
    // stays at least 1 for very flat ones.
    if (size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, qMax(1, size.height() * width / size.width())));
    return reader.read();
}

// A null image when the picture cannot be had.
Task<QImage> fetchPicture(QUrl url, int width) {
    const OwnedReply reply(pictureNetwork().get(QNetworkRequest(url)));
    try {
        auto finished = awaitFinished(reply.get());
        co_await std::move(finished);
    } catch (const std::exception&) {
        co_return QImage();
    }
    if (reply->error() != QNetworkReply::NoError)
        co_return QImage();
    // The bytes are read from the reply here and only they go to the background, since the reply
    // belongs to this thread.
    auto decoding = runInBackground([bytes = reply->readAll(), width] { return decode(bytes, width); });
    co_return co_await std::move(decoding);
}

} // namespace

// The record's own address wins, then the single keys of the payload, then the first usable
// element of its "images" list, which may be a string or an object with a "url". A value that is
// not a web address is passed over, so the search goes on to the next place.
std::optional<QString> propertyImageUrl(const PropertyWebsiteRecord& record) {
    if (record.imageUrl && looksLikeUrl(*record.imageUrl))
        return record.imageUrl;
    if (!record.rawPayload || !record.rawPayload->is_object())
        return std::nullopt;
    const nlohmann::ordered_json& payload = *record.rawPayload;
    for (const char* key : pictureKeys)
        if (const auto found = payload.find(key); found != payload.end())
            if (auto url = urlOf(*found))
                return url;
    if (const auto images = payload.find("images"); images != payload.end() && images->is_array())
        for (const auto& element : *images) {
            if (auto url = urlOf(element))
                return url;
            if (element.is_object())
                if (const auto inner = element.find("url"); inner != element.end())
                    if (auto url = urlOf(*inner))
                        return url;
        }
    return std::nullopt;
}

bool looksLikeUrl(const QString& value) {
    const QString lower = value.toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

HeroImage::HeroImage(const std::optional<QString>& url, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_progress(new ProgressCircle(20, 2, this)) {
    setObjectName(QStringLiteral("heroImage"));
    m_progress->resize(m_progress->sizeHint());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without a usable address the widget starts out failed, which also keeps load from ever
    // dereferencing an empty m_url.
    if (!m_url || !looksLikeUrl(*m_url))
        setState(State::failed);
}

HeroImage::~HeroImage() = default;

// A ratio of zero or less switches the fixed proportion off.
void HeroImage::setAspectRatio(qreal widthOverHeight) {
    m_aspectRatio = widthOverHeight;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_aspectRatio > 0);
    setSizePolicy(policy);
    updateGeometry();
}

bool HeroImage::hasHeightForWidth() const {
    return m_aspectRatio > 0;
}

// At a ratio of 16 to 9 a width of 320 gives a height of 180.
int HeroImage::heightForWidth(int width) const {
    return m_aspectRatio > 0 ? qRound(width / m_aspectRatio) : -1;
}

QSize HeroImage::sizeHint() const {
    return {320, m_aspectRatio > 0 ? qRound(320 / m_aspectRatio) : 180};
}

void HeroImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    load();
}

void HeroImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_progress->move((width() - m_progress->width()) / 2, (height() - m_progress->height()) / 2);
}

// Runs at most once, as m_started is not reset: hiding and showing again neither repeats nor
// retries the load. The decode width is fixed at this moment too, so later resizing only rescales
// the image already held.
void HeroImage::load() {
    if (m_started || m_state != State::loading)
        return;
    m_started = true;
    int boxWidth = width();
    if (boxWidth <= 0)
        boxWidth = screen() ? screen()->geometry().width() : maxDecodeWidth;
    // Converts to device pixels within the limit: a box of 300 at a ratio of 2 asks for 600, and
    // one of 800 is held to 1024.
    const int decodeWidth =
        int(std::lround(std::clamp(boxWidth * devicePixelRatioF(), 1.0, 1.0 * maxDecodeWidth)));
    // The lambda captures nothing on purpose: it is a temporary that is gone before the coroutine
    // resumes, while parameters live on in the coroutine's frame. The QPointer shows whether the
    // widget was deleted during the wait.
    [](QPointer<HeroImage> self, QUrl url, int width) -> Task<void> {
        auto fetching = fetchPicture(std::move(url), width);
        QImage image = co_await std::move(fetching);
        if (!self)
            co_return;
        // The image is stored before the state changes, because setState schedules a repaint and
        // tells listeners.
        self->m_image = std::move(image);
        self->setState(self->m_image.isNull() ? State::failed : State::loaded);
    }(this, QUrl(*m_url), decodeWidth)
                                                             .detach();
}

void HeroImage::setState(State state) {
    m_state = state;
    m_progress->setVisible(state == State::loading);
    update();
    emit stateChanged(state);
}

void HeroImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (m_state) {
    case State::loaded: {
        painter.fillRect(rect(), QColor(0xf2, 0xf4, 0xf7));
        // The picture covers the widget and the overhang is cut evenly: 800 by 600 in a 400 by 200
        // widget is drawn at 400 by 300 from y -50.
        const QSize cover = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
        painter.drawImage(target, m_image);
        break;
    }
    case State::loading:
        painter.fillRect(rect(), QColor(0xf2, 0xf4, 0xf7));
        painter.fillRect(rect(), QColor(255, 255, 255, 90));
        break;
    case State::failed: {
        painter.fillRect(rect(), QColor(0xe0, 0xe0, 0xe0));
        const QIcon broken = materialIcon(QStringLiteral("broken_image"), QColor(0x75, 0x75, 0x75));
        const QSize icon(40, 40);
        broken.paint(&painter, QRect(rect().center() - QPoint(20, 20), icon));
        break;
    }
    }
}

} // namespace vemlok
