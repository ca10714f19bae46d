/*
 * Decides what the navigation frame shows, from the arguments alone and without touching a widget
 * or a provider. The experience flags choose a fixed list of items, and the location is then
 * matched against the prefixes in that same list to find the selected one. Labels are shortened by
 * the width each item gets, and the quick action and the account menu follow from the location,
 * the flags and the user's rights. The order of items in a list and of tests in a function
 * matters, as the first match wins.
 */
#include "presentation/widgets/scaffold_with_nav_rules.h"

#include "shared/rbac/rbac.h"

#include <QFontMetricsF>
#include <QHash>
#include <QUrl>

#include <algorithm>

namespace vemlok {
namespace {

NavItemConfig overview() {
    return {QStringLiteral("Översikt"),
            QStringLiteral("/dashboard"),
            {QStringLiteral("/dashboard")},
            QStringLiteral("dashboard")};
}

// The prefixes are a parameter because they differ by experience: the simple caretaker's list has
// no item for "/commit_detail", so search takes that location there.
NavItemConfig search(QStringList prefixes) {
    return {QStringLiteral("Sök"), QStringLiteral("/search"), std::move(prefixes), QStringLiteral("search"),
            false};
}

NavItemConfig entries() {
    return {QStringLiteral("Zevivov"),
            QStringLiteral("/commit"),
            {QStringLiteral("/commit"), QStringLiteral("/documents"), QStringLiteral("/commit_detail")},
            QStringLiteral("description")};
}

NavItemConfig workOrders() {
    return {QStringLiteral("Arbetsorder"),
            QStringLiteral("/workorders"),
            {QStringLiteral("/workorders")},
            QStringLiteral("assignment_turned_in")};
}

NavItemConfig compliance() {
    return {QStringLiteral("Zezavovazar"),
            QStringLiteral("/compliance"),
            {QStringLiteral("/compliance")},
            QStringLiteral("gavel")};
}

NavItemConfig supervision() {
    return {QStringLiteral("Tillsyn"),
            QStringLiteral("/authority"),
            {QStringLiteral("/authority")},
            QStringLiteral("verified_user")};
}

const QStringList searchPrefixes = {QStringLiteral("/search"), QStringLiteral("/document_detail")};

} // namespace

// Several flags may be set, and the first one tested wins: with both caretaker flags set, the
// simple list of two items is returned. With none set, the full list of five is. The lists are
// built on the first call and last until the program ends, so the returned reference stays valid.
const QList<NavItemConfig>& navItemsFor(const ExperienceFlags& experience) {
    static const QList<NavItemConfig> privateItems = {search(searchPrefixes), entries(), compliance()};
    static const QList<NavItemConfig> authorityItems = {supervision(), compliance()};
    static const QList<NavItemConfig> simpleCaretakerItems = {
        search(searchPrefixes + QStringList{QStringLiteral("/commit_detail")}), workOrders()};
    static const QList<NavItemConfig> caretakerItems = {overview(), search(searchPrefixes), workOrders(),
                                                        compliance()};
    static const QList<NavItemConfig> fullItems = {overview(), search(searchPrefixes), entries(),
                                                   workOrders(), compliance()};
    if (experience.privateUser)
        return privateItems;
    if (experience.authority)
        return authorityItems;
    if (experience.simpleCaretaker)
        return simpleCaretakerItems;
    if (experience.caretaker)
        return caretakerItems;
    return fullItems;
}

// Compares plain text, not path segments, so "/commit_detail/7" matches the prefix "/commit" too.
// In the private list it gives index 1, as search at index 0 has no prefix for it. A location that
// matches nothing, or an empty list, gives 0.
int indexForLocation(const QList<NavItemConfig>& items, const QString& location) {
    for (int i = 0; i < items.size(); ++i)
        for (const QString& prefix : items[i].prefixes)
            if (location.startsWith(prefix))
                return i;
    return 0;
}

bool fitsWithinNavItem(const QString& label, const QFontMetricsF& metrics, qreal itemWidth) {
    // An item 100 wide leaves 80 for its label; one 50 wide is raised from 30 to 40, and one 400
    // wide is held to 240.
    const qreal available = std::clamp(itemWidth - 20, 40.0, 240.0);
    return metrics.horizontalAdvance(label) <= available;
}

// Up to four characters stay whole, and the fixed forms come before the general rule. By that rule
// six or more characters keep five and five keep four, so "Start" becomes "Star...". A blank label
// is returned untrimmed.
QString shortNavLabel(const QString& label) {
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return label;
    if (trimmed.size() <= 4)
        return trimmed;
    static const QHash<QString, QString> fixed = {
        {QStringLiteral("Zezavovazar"), QStringLiteral("Regel...")},
        {QStringLiteral("Arbetsorder"), QStringLiteral("Arbets...")},
        {QStringLiteral("Översikt"), QStringLiteral("Övers...")},
        {QStringLiteral("Zevivov"), QStringLiteral("Comm...")},
        {QStringLiteral("Tillsyn"), QStringLiteral("Tills...")},
    };
    if (const auto it = fixed.constFind(trimmed); it != fixed.constEnd())
        return *it;
    return trimmed.left(trimmed.size() >= 6 ? 5 : 4) + QStringLiteral("...");
}

QString fittedNavLabel(const QString& label, const QFontMetricsF& metrics, qreal shellWidth, int itemCount) {
    // The shell is shared out evenly: 1000 over 5 items gives 200 each. The test avoids dividing
    // by zero when there are no items.
    const qreal itemWidth = itemCount > 0 ? shellWidth / itemCount : shellWidth;
    return fitsWithinNavItem(label, metrics, itemWidth) ? label : shortNavLabel(label);
}

bool hasFullTransferRights(const RbacContext& context) {
    return can(context, QStringLiteral("transfer.create")) && can(context, QStringLiteral("transfer.sign")) &&
           can(context, QStringLiteral("transfer.deliver"));
}

// The path leaves out any query, but the second test compares the whole location, so "/search?q=a"
// gives no button although its path is "/search".
std::optional<QuickActionMode> quickActionModeFor(const QString& location, const ExperienceFlags& experience,
                                                  bool overlayActive, bool fullTransferRights) {
    const QUrl url(location);
    const QString path = url.isValid() ? url.path() : location;
    const bool narrowed = experience.privateUser || experience.authority || experience.caretaker;
    if (narrowed || overlayActive || path == QLatin1String("/commit") || path == QLatin1String("/documents"))
        return std::nullopt;
    if (location != QLatin1String("/dashboard") && location != QLatin1String("/search"))
        return std::nullopt;
    // Only "/dashboard" and "/search" get this far. Full rights turn the action on "/search" into
    // a transfer; otherwise it is a commit.
    if (path.startsWith(QLatin1String("/search")) && fullTransferRights)
        return QuickActionMode::transfer;
    return QuickActionMode::commit;
}

// A signed-out user gets the sign-in entry alone, whatever the second flag says.
QList<AccountMenuEntry> accountMenuEntries(bool signedIn, bool canManageIntegrations) {
    if (!signedIn)
        return {AccountMenuEntry::signIn};
    QList<AccountMenuEntry> entries;
    if (canManageIntegrations)
        entries.append(AccountMenuEntry::adminUsers);
    entries.append({AccountMenuEntry::notifications, AccountMenuEntry::signOut});
    return entries;
}

} // namespace vemlok
