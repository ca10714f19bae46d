#pragma once

#include <QFrame>
#include <QList>

#include <functional>

namespace vemlok {

struct PropertyWebsiteRecord;

namespace dashboard {

// A full-width framed card on the surface colour around one view.
class DashboardCard final : public QFrame {
public:
    explicit DashboardCard(QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Replaces the view it frames, taking it over.
    void setContent(QWidget* content);

private:
    QWidget* m_content = nullptr;
};

// A plain muted box that holds the place of a section while it loads.
QWidget* makeSectionSkeleton(int height);
// A muted box with a message.
QWidget* makeSectionEmptyState(const QString& message);
// A light red box with a title and the error's text.
QWidget* makeSectionError(const QString& title, const QString& message);

// The properties and apartments that changed last (as highlightRecords picks them), as cards in a row
// that scrolls sideways.
QWidget* makePropertyHighlightsSection(const QList<PropertyWebsiteRecord>& shown, const QColor& primary,
                                       std::function<void()> onOpenSearch,
                                       std::function<void(const PropertyWebsiteRecord&)> onRecord);

} // namespace dashboard
} // namespace vemlok
