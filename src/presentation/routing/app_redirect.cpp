/*
 * Decides where a navigation may end, from the sign-in state and a bare path. appRedirect gives
 * one correction at a time, or none when the path may stand; followRedirects asks it again about
 * each new path until it has no more to say. The checks run in a fixed order: sign-in, master
 * administrator, then the narrowed roles. Paths are compared whole, so "/search/" would match no
 * list.
 */
#include "presentation/routing/app_redirect.h"

#include <QStringList>

namespace vemlok {
namespace {

const QString login = QStringLiteral("/login");
const QString masterAdminHome = QStringLiteral("/admin/master");
const QString dashboard = QStringLiteral("/dashboard");
const QString search = QStringLiteral("/search");
const QString authority = QStringLiteral("/authority");

const QStringList privateAllowed = {
    QStringLiteral("/search"),     QStringLiteral("/commit"),        QStringLiteral("/documents"),
    QStringLiteral("/compliance"), QStringLiteral("/commit_detail"), QStringLiteral("/document_detail"),
};
const QStringList authorityAllowed = {
    QStringLiteral("/authority"),     QStringLiteral("/search"),          QStringLiteral("/compliance"),
    QStringLiteral("/commit_detail"), QStringLiteral("/document_detail"),
};
const QStringList simpleCaretakerAllowed = {
    QStringLiteral("/search"),
    QStringLiteral("/workorders"),
    QStringLiteral("/commit_detail"),
    QStringLiteral("/document_detail"),
};
const QStringList entryScreens = {QStringLiteral("/commit"), QStringLiteral("/documents")};

} // namespace

QString homeLocation(const RedirectState& state) {
    if (state.masterAdmin)
        return masterAdminHome;
    // The flags are tested in the same order as in appRedirect, and each home stands in its role's
    // allowed list. A home missing there would be redirected to itself until the limit.
    if (state.experience.privateUser)
        return search;
    if (state.experience.authority)
        return authority;
    if (state.experience.simpleCaretaker)
        return search;
    return dashboard;
}

std::optional<QString> appRedirect(const RedirectState& state, const QString& location) {
    if (!state.signedIn && location != login)
        return login;
    if (state.signedIn && location == login)
        return homeLocation(state);
    // The master administrator's place wins over a narrowed role; otherwise the two rules would
    // send each other's targets back and forth until the redirect limit.
    if (state.masterAdmin)
        return location == masterAdminHome ? std::nullopt : std::optional(masterAdminHome);
    if (location == masterAdminHome)
        return dashboard;
    const ExperienceFlags& experience = state.experience;
    if (experience.privateUser && !privateAllowed.contains(location))
        return search;
    if (experience.authority && !authorityAllowed.contains(location))
        return authority;
    if (experience.simpleCaretaker && !simpleCaretakerAllowed.contains(location))
        return search;
    // Simple caretakers were already sent to search above, as their list holds neither entry
    // screen.
    if (experience.caretaker && entryScreens.contains(location))
        return dashboard;
    return std::nullopt;
}

std::optional<QString>
followRedirects(const QString& location,
                const std::function<std::optional<QString>(const QString&)>& redirect) {
    QString current = location;
    for (int redirects = 0;; ++redirects) {
        const std::optional<QString> next = redirect(current);
        if (!next)
            return current;
        // Checked after asking once more, so a chain of exactly five redirects still settles; a
        // sixth gives none.
        if (redirects == redirectLimit)
            return std::nullopt;
        current = *next;
    }
}

} // namespace vemlok
