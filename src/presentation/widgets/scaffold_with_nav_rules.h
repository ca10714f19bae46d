#pragma once

#include "presentation/routing/app_redirect.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QFontMetricsF;

namespace vemlok {

// The room a page that shows the quick-action button leaves below its last row: the button's height
// and its gap to the page's corner, so that scrolled to the end nothing stays hidden under it.
inline constexpr int quickActionButtonRoom = 96;
// The room a page leaves above its header card for the account button in the shell's top-right
// corner.
inline constexpr int accountButtonRoom = 56;

struct RbacContext;

// One item of the navigation bar: where a tap goes, the location prefixes that select it, its label
// and its icon (drawn outlined while unselected when it has an outlined form).
struct NavItemConfig {
    QString label;
    QString path;
    QStringList prefixes;
    QString icon;
    bool outlinedWhenUnselected = true;

    bool operator==(const NavItemConfig&) const = default;
};

// The items of the first narrowed experience that applies (private, authority, simple caretaker,
// caretaker), else those of every other role.
const QList<NavItemConfig>& navItemsFor(const ExperienceFlags& experience);

// The first item with a prefix that begins the location; the first item when none does.
int indexForLocation(const QList<NavItemConfig>& items, const QString& location);

// Whether the label, in the metrics of the bar's label style, fits an item of the given width.
bool fitsWithinNavItem(const QString& label, const QFontMetricsF& metrics, qreal itemWidth);
// The short form shown when the label does not fit.
QString shortNavLabel(const QString& label);
// The label as the bar shows it in a shell of the given width.
QString fittedNavLabel(const QString& label, const QFontMetricsF& metrics, qreal shellWidth, int itemCount);

enum class QuickActionMode { commit, transfer };

// Transfers need all three transfer rights, each without company or property.
bool hasFullTransferRights(const RbacContext& context);

// The quick-action button's mode at the location, or none when the button is hidden.
std::optional<QuickActionMode> quickActionModeFor(const QString& location, const ExperienceFlags& experience,
                                                  bool overlayActive, bool fullTransferRights);

enum class AccountMenuEntry { adminUsers, notifications, signOut, signIn };

QList<AccountMenuEntry> accountMenuEntries(bool signedIn, bool canManageIntegrations);

} // namespace vemlok
