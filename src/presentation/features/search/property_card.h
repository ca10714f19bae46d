#pragma once

#include "shared/services/property/property_models.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace vemlok::search {

// What a card shows beside its record.
struct PropertyCardState final {
    // The private customer's active property.
    bool selected = false;
    // Another property of a private customer: it cannot be opened.
    bool locked = false;
    std::optional<QString> lockHint;
};

// One property or apartment of the results: its picture, kind, name and last change.
class PropertyCard final : public QWidget {
    Q_OBJECT

public:
    PropertyCard(const PropertyWebsiteRecord& record, const PropertyCardState& state, const QColor& primary,
                 const QColor& secondary, std::function<void()> onTap, QWidget* parent = nullptr);

    const QString& fingerprint() const { return m_fingerprint; }
    bool isSelected() const { return m_state.selected; }
    bool isLocked() const { return m_state.locked; }
    // The text on the cover of a locked card.
    QString lockText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect pictureRect() const;

    QString m_fingerprint;
    QString m_title;
    QString m_day;
    bool m_apartment;
    PropertyCardState m_state;
    QColor m_accent;
    std::function<void()> m_onTap;
    QWidget* m_picture = nullptr;
    QWidget* m_kindBadge = nullptr;
    QWidget* m_activeBadge = nullptr;
    QWidget* m_cover = nullptr;
};

} // namespace vemlok::search
