#include "presentation/providers/session_reset.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/providers/session_context.h"
#include "presentation/theming/branding_controller.h"

namespace vemlok {

void clearSessionScopedState(ProviderContainer& container) {
    const auto session = container.read(sessionContextProvider.notifier());
    session->setProperty(std::nullopt);
    session->setUnit(std::nullopt);
    // An empty company clears the branding at once, and a load still running for the previous
    // company no longer applies.
    container.read(brandingStateProvider.notifier())->loadForCompany(QString()).detach();
}

} // namespace vemlok
