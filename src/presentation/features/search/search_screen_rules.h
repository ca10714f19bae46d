#pragma once

#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QColor;
class QSize;

namespace vemlok {

enum class Role;
enum class SearchFilter;
struct Document;
struct SessionContextState;

// Who the search screen speaks to in its headings.
enum class SearchAudience { privateCustomer, authority, other };

struct SectionHeadingText final {
    QString title;
    QString subtitle;

    bool operator==(const SectionHeadingText&) const = default;
};

// The heading of the property section.
SectionHeadingText propertySectionHeading(SearchAudience audience, bool hasQuery, SearchFilter filter);

// 1 column when the window's shorter side is under 600 px, else 3 from 900 px width, else 2.
int propertyGridColumns(const QSize& window);
// A card's width divided by its height for the column count.
double propertyCardAspectRatio(int columns);

// Caretakers, private customers and authority users get no quick actions.
bool offersQuickActions(Role role);

// A private customer's property: the selected one, else the first permitted one, trimmed; none for
// every other role.
std::optional<QString> resolveLockedPropertyId(Role role, const SessionContextState& session,
                                               const QStringList& permittedPropertyIds);

// A private customer's active property against the inventory: the resolved one when the inventory
// holds it, else the first record, which then has to be pushed into the session.
struct PrivateLock final {
    std::optional<QString> lockedId;
    // The resolved property is one of the records.
    bool held = false;
    bool pushToSession = false;
};
PrivateLock resolvePrivateLock(bool privateCustomer, const std::optional<QString>& resolvedId,
                               const QList<PropertyWebsiteRecord>& inventory);

// The badge of an entry: the title of the built-in category of its action type, else the action type
// in capitals, else "COMMIT".
QString commitBadgeText(const std::optional<QString>& actionType);

// The metadata's "category", else the document type in capitals.
QString documentCategory(const Document& document);
// The file name, "Fastighet: " and the property, and the start of the recognised text.
std::optional<QString> documentSubtitle(const Document& document);

// Black on light fields, white on dark ones.
QColor badgeTextColor(const QColor& background);

} // namespace vemlok
