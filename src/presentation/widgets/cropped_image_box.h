#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace vemlok {

template <typename T>
class Task;

// Decodes image bytes on a worker, scaled down to just cover `target` (EXIF orientation applied).
// Fails when the bytes are no image.
Task<QImage> decodeImageToCover(QByteArray bytes, QSize target);

// A picture box with rounded corners: a progress circle while loading, then the image scaled to
// fill the box and cropped, or the fallback widget its owner gives.
class CroppedImageBox final : public QWidget {
    Q_OBJECT

public:
    enum class State { loading, loaded, failed };
    Q_ENUM(State)

    // The box owns the fallback. A ratio of 0 leaves the height to the layout.
    CroppedImageBox(qreal radius, QWidget* fallback, int progressDiameter = 18, QWidget* parent = nullptr);

    void setAspectRatio(qreal widthOverHeight);
    void showImage(QImage image);
    void showFailed();
    // A small widget over the shown image, such as a type badge; the box takes it.
    void setBadge(QWidget* badge, Qt::Alignment alignment);
    State state() const { return m_state; }
    const QImage& image() const { return m_image; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    qreal m_ratio = 0;
    State m_state = State::loading;
    QImage m_image;
    QStackedLayout* m_stack;
    QWidget* m_progress;
    QWidget* m_imageLayer;
    QWidget* m_fallback;
};

// Shows the loaded bytes in the box, decoded on a worker, or the box's fallback when loading or
// decoding fails; `makeBadge`, when given, makes a badge set over the image once it shows.
Task<void> showLoadedImage(QPointer<CroppedImageBox> box, Task<QByteArray> loading, QSize target,
                           std::function<QWidget*()> makeBadge = {}, Qt::Alignment badgeAlignment = {});

} // namespace vemlok
