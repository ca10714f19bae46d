#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace vemlok {

class ProgressCircle;
struct PropertyWebsiteRecord;

// The picture address of a record, or none.
std::optional<QString> propertyImageUrl(const PropertyWebsiteRecord& record);
// Whether the value is an http or https address.
bool looksLikeUrl(const QString& value);

// A property's picture, loaded from its address, with a placeholder while loading or when it
// cannot be loaded.
class HeroImage final : public QWidget {
    Q_OBJECT

public:
    enum class State { loading, loaded, failed };
    Q_ENUM(State)

    explicit HeroImage(const std::optional<QString>& url, QWidget* parent = nullptr);
    ~HeroImage() override;

    // Keeps the height at width / ratio; 0 leaves the height to the layout.
    void setAspectRatio(qreal widthOverHeight);

    State state() const { return m_state; }
    // The decoded picture: at most 1024 pixels wide, or as wide as the box needs on this screen.
    QImage image() const { return m_image; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void stateChanged(HeroImage::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void setState(State state);

    std::optional<QString> m_url;
    State m_state = State::loading;
    QImage m_image;
    qreal m_aspectRatio = 0;
    bool m_started = false;
    ProgressCircle* m_progress;
};

} // namespace vemlok
