#pragma once

#include <QColor>
#include <QFrame>
#include <QHash>
#include <QLabel>

#include <functional>

namespace vemlok {

class AuthUserRecord;
struct ColorScheme;
struct Commit;
struct Document;

namespace search {

// A small bold label on a coloured field; the text is black or white, whichever reads better.
class Badge final : public QLabel {
    Q_OBJECT

public:
    Badge(const QString& text, const QColor& color, QWidget* parent = nullptr);
};

// Text painted in at most `maxLines` lines, the last one cut with an ellipsis.
class ElidedText final : public QWidget {
    Q_OBJECT

public:
    ElidedText(const QString& text, const QFont& font, int maxLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_maxLines;
};

QLabel* makeEmptyState(const QString& text, QWidget* parent = nullptr);
QLabel* makeErrorState(const QString& errorText, const ColorScheme& scheme, QWidget* parent = nullptr);

// A card that runs its action when clicked.
class TappableCard : public QFrame {
    Q_OBJECT

public:
    explicit TappableCard(std::function<void()> onTap = {}, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

// One journal entry in the results, in violet.
class CommitTile final : public TappableCard {
    Q_OBJECT

public:
    CommitTile(const Commit& commit, const QHash<QString, AuthUserRecord>& users, std::function<void()> onTap,
               QWidget* parent = nullptr);
};

// One document in the results, in sky blue; not clickable.
class DocumentTile final : public TappableCard {
    Q_OBJECT

public:
    explicit DocumentTile(const Document& document, QWidget* parent = nullptr);
};

// An icon in the colour given, as a label of the size given.
QLabel* makeIconLabel(const QString& icon, const QColor& color, int size, QWidget* parent = nullptr);

} // namespace search
} // namespace vemlok
