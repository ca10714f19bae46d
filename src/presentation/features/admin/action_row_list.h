#pragma once

#include <QColor>
#include <QList>
#include <QListView>
#include <QString>

#include <optional>

namespace vemlok {

// A button at the end of a row: an icon (by material name) or a text, with a tool tip.
struct RowAction final {
    QString name; // what actionTriggered reports
    QString icon;
    QString text;
    QString toolTip;
    bool enabled = true;
    // Of an icon while enabled; an invalid colour takes the text colour.
    QColor colour;
};

// One row: a leading icon, a title, a subtitle of at most `subtitleLines` lines, an optional chip
// and the row's buttons.
struct ActionRow final {
    QString icon;
    QString title;
    QString subtitle;
    int subtitleLines = 2;
    QString chip;
    QList<RowAction> actions;
    bool highlighted = false;
};

// A list of rows with buttons, painted by one delegate over a model, so that thousands of rows cost
// no widgets. Set to fit its contents it grows to show every row (up to a maximum height, past which
// it scrolls), for lists inside a scrolling page.
class ActionRowList final : public QListView {
    Q_OBJECT

public:
    explicit ActionRowList(QWidget* parent = nullptr);

    // Keeps the scroll position.
    void setRows(QList<ActionRow> rows);
    const QList<ActionRow>& rows() const { return m_rows; }
    void setFitsContents(bool fits, std::optional<int> maximumHeight = std::nullopt);

    // Where the row's button is, in viewport coordinates; empty when it has none of that name.
    QRect actionRect(int row, const QString& name) const;

signals:
    void actionTriggered(int row, const QString& name);
    void rowClicked(int row);

protected:
    bool viewportEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Model;
    class Delegate;

    std::optional<std::pair<int, int>> actionAt(const QPoint& point) const;
    void fitHeight();

    QList<ActionRow> m_rows;
    Model* m_model;
    Delegate* m_delegate;
    bool m_fitsContents = false;
    std::optional<int> m_maximumHeight;
};

} // namespace vemlok
