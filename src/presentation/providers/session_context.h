#pragma once

#include "core/providers/state_notifier.h"
#include "core/providers/state_notifier_provider.h"

#include <QString>

#include <optional>

namespace vemlok {

// The property and unit the user has selected; absent when none is.
struct SessionContextState final {
    std::optional<QString> propertyId;
    std::optional<QString> unitId;

    bool operator==(const SessionContextState&) const = default;
};

// Owns the selection. Every call publishes, also when the values did not change.
class SessionContextNotifier final : public StateNotifier<SessionContextState> {
public:
    SessionContextNotifier();

    // The trimmed id, or no property when it is absent or blank. The unit stays.
    SessionContextState setProperty(const std::optional<QString>& propertyId);
    // The trimmed id, or no unit when it is absent or blank. The property stays.
    SessionContextState setUnit(const std::optional<QString>& unitId);

    bool updateShouldNotify(const SessionContextState&, const SessionContextState&) const override {
        return true;
    }
};

// Kept for the whole run.
extern const StateNotifierProvider<SessionContextNotifier> sessionContextProvider;

} // namespace vemlok
