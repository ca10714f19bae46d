#pragma once

#include <QImage>
#include <QWidget>

namespace vemlok {

// One page of a document: the image on white with a soft shadow, as wide as the view and as high as
// its proportions ask, turned clockwise by the quarter turns.
class PageImageView final : public QWidget {
    Q_OBJECT

public:
    explicit PageImageView(QImage page, int quarterTurns = 0, QWidget* parent = nullptr);

    void setQuarterTurns(int quarterTurns);
    int quarterTurns() const { return m_quarterTurns; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize shownSize() const;

    QImage m_page;
    int m_quarterTurns;
};

} // namespace vemlok
