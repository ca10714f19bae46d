#pragma once

#include <QDialog>

class QFrame;

namespace vemlok {

template <typename T>
class Task;

// A plain modal dialog of the toolkit (not one of the application's counted overlays): it covers
// the window of its context with a scrim, shows its content on a card, and closes on a click on the
// scrim. Opened with open(); deletes itself when closed.
class ScrimDialog : public QDialog {
    Q_OBJECT

public:
    explicit ScrimDialog(const QWidget* context);

    // The card that holds the content.
    QFrame* card() const { return m_card; }

    // Opens the dialog; completes when it has closed.
    Task<void> openUntilClosed();

protected:
    // Where the card stands inside the area the scrim covers.
    virtual QRect cardGeometry(QSize area) const = 0;
    // Lays the card out again, after something cardGeometry reads has changed.
    void placeCard();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void coverHost();

    QWidget* m_host;
    QFrame* m_card;
};

} // namespace vemlok
