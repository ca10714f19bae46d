/*
 * Gathers the units of the companies in scope into one list without duplicates. A change of the
 * store, the access context or the branding starts the gathering again from an empty list. A load
 * that throws ends the whole pass, so no partial list comes out.
 */
#include "presentation/providers/unit_inventory_provider.h"

#include "core/async/task.h"
#include "presentation/providers/company_scope_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/branding_controller.h"
#include "shared/services/property/unit_inventory_store.h"

#include <QSet>

namespace vemlok {

const FutureProvider<QList<UnitInventoryRecordModel>> unitInventoryProvider =
    FutureProvider<QList<UnitInventoryRecordModel>>(
        QStringLiteral("unitInventoryProvider"),
        [](Ref& ref) -> Task<QList<UnitInventoryRecordModel>> {
            // All three are watched before the first co_await, so the dependencies stand however
            // the loads end.
            const auto store = ref.watch(unitInventoryStoreProvider);
            const RbacContextPtr context = ref.watch(rbacProvider);
            const BrandingState branding = ref.watch(brandingStateProvider);
            QList<UnitInventoryRecordModel> units;
            QSet<QString> seen;
            for (const QString& companyId : companyIdsInScope(*context, branding, false)) {
                auto loading = store->load(companyId);
                const QList<UnitInventoryRecordModel> loaded = co_await std::move(loading);
                for (const UnitInventoryRecordModel& unit : loaded) {
                    // The company is part of the key, so equal fingerprints in two companies both
                    // stay: c1_f and c2_f are kept, a second c1_f is dropped.
                    const QString key = unit.companyId + QLatin1Char('_') + unit.fingerprint;
                    if (!seen.contains(key)) {
                        seen.insert(key);
                        units.append(unit);
                    }
                }
            }
            co_return units;
        })
        .autoDispose();

} // namespace vemlok
