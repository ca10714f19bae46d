#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vemlok {

// The narrowed experiences of the user's role.
struct ExperienceFlags {
    bool privateUser = false;
    bool authority = false;
    // Both caretaker roles, the simple one included.
    bool caretaker = false;
    bool simpleCaretaker = false;

    bool operator==(const ExperienceFlags&) const = default;
};

// What the redirect knows, taken when the router is built.
struct RedirectState {
    bool signedIn = false;
    bool masterAdmin = false;
    ExperienceFlags experience;

    bool operator==(const RedirectState&) const = default;
};

// Where a signed-in user starts.
QString homeLocation(const RedirectState& state);

// Where to go instead of the location (a path without query), or none to go there.
std::optional<QString> appRedirect(const RedirectState& state, const QString& location);

// A navigation passes through at most this many redirects in a row.
inline constexpr int redirectLimit = 5;

// The location a navigation ends on when the redirect is applied again to each location it returns;
// none when the chain is longer than the limit (a routing error).
std::optional<QString> followRedirects(const QString& location,
                                       const std::function<std::optional<QString>(const QString&)>& redirect);

} // namespace vemlok
