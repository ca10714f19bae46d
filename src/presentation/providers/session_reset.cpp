#include "presentation/providers/session_reset.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/commit/commit_voice_view_model.h"
#include "presentation/features/commit_voice/manual_entry_publisher.h"
#include "presentation/providers/session_context.h"
#include "presentation/providers/zevivo_vervice_provider.h"
#include "presentation/theming/branding_controller.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/notifications/notification_store.h"

namespace vemlok {

const StateProvider<QString> closedReportedForProvider(QStringLiteral("closedReportedForProvider"),
                                                       QString());

Task<void> reportClosedBeforeSignOut(ProviderContainer& container) {
    const AuthSessionPtr session = container.read(authSessionProvider);
    if (!session)
        co_return;
    container.read(closedReportedForProvider.notifier())->setState(session->userId());
    try {
        auto reported = container.read(notificationStoreProvider)->updatePresence(false, false, false);
        co_await std::move(reported);
    } catch (const std::exception&) {
        // The backend notices the silence all the same.
    }
}

void clearSessionScopedState(ProviderContainer& container) {
    const auto session = container.read(sessionContextProvider.notifier());
    session->setProperty(std::nullopt);
    session->setUnit(std::nullopt);
    // An empty company clears the branding at once, and a load still running for the previous
    // company no longer applies.
    container.read(brandingStateProvider.notifier())->loadForCompany(QString()).detach();
    // The entry being written, its uploaded files and the identities kept for entries whose store
    // ended unknown are the user's: the next one starts an empty form and can take over none of them.
    container.invalidate(commitVoiceViewModelProvider);
    container.invalidate(unfinishedManualEntryProvider);
    container.invalidate(zevivoVerviceProvider);
}

} // namespace vemlok
