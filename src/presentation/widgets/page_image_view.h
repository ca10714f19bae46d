#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

namespace vemlok {

// One page of a document: the image on white with a soft shadow, as wide as the view and as high as
// its proportions ask, turned clockwise by the quarter turns. The page is kept encoded and decoded
// at the size it is shown, so a long document of large pages holds little more than its bytes.
class PageImageView final : public QWidget {
    Q_OBJECT

public:
    explicit PageImageView(QByteArray encodedPage, int quarterTurns = 0, QWidget* parent = nullptr);

    void setQuarterTurns(int quarterTurns);
    int quarterTurns() const { return m_quarterTurns; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize shownSize() const;
    const QImage& imageFor(QSizeF drawn);

    QByteArray m_encoded;
    QSize m_pageSize;
    QImage m_shown;
    int m_shownBound = 0;
    int m_quarterTurns;
};

} // namespace vemlok
