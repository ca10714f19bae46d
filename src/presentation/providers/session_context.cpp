/*
 * Keeps the selected property and unit as one state that is replaced whole at every call. Each
 * setter cleans its own id through selectedId, carries the other over from the current state and
 * returns what it has just published.
 */
#include "presentation/providers/session_context.h"

namespace vemlok {
namespace {

// Turns blank into absent, so a stored id is never empty: " 7 " becomes "7", while "  " becomes
// nullopt.
std::optional<QString> selectedId(const std::optional<QString>& id) {
    if (!id)
        return std::nullopt;
    QString trimmed = id->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

SessionContextNotifier::SessionContextNotifier()
    : StateNotifier<SessionContextState>(SessionContextState{}) {}

SessionContextState SessionContextNotifier::setProperty(const std::optional<QString>& propertyId) {
    setState(SessionContextState{.propertyId = selectedId(propertyId), .unitId = state().unitId});
    return state();
}

SessionContextState SessionContextNotifier::setUnit(const std::optional<QString>& unitId) {
    setState(SessionContextState{.propertyId = state().propertyId, .unitId = selectedId(unitId)});
    return state();
}

const StateNotifierProvider<SessionContextNotifier>
    sessionContextProvider(QStringLiteral("sessionContextProvider"),
                           [](Ref&) { return std::make_shared<SessionContextNotifier>(); });

} // namespace vemlok
