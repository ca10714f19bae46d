/*
 * Builds the shared ZevivoVervice from the commit repository and the notification service; both
 * are watched, so replacing either gives a new instance, as does the invalidation in
 * clearSessionScopedState.
 */
#include "presentation/providers/zevivo_vervice_provider.h"

#include "data/repositories/repository_providers.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/notifications/notification_service.h"

namespace vemlok {

const Provider<std::shared_ptr<ZevivoVervice>> zevivoVerviceProvider(
    QStringLiteral("zevivoVerviceProvider"), [](Ref& ref) -> std::shared_ptr<ZevivoVervice> {
        return std::make_shared<ZevivoVerviceImpl>(ref.watch(commitRepositoryProvider),
                                                   ref.watch(notificationServiceProvider));
    });

} // namespace vemlok
