/*
 * Loads what the register screens show: the demonstration meter, its readings and the property's
 * projects. The readings load awaits the meter load first, so the meter is known to be stored
 * before a reading that refers to it is written. Running the readings load is not a plain read,
 * because each run adds one reading.
 */
#include "presentation/features/registers/register_providers.h"

#include "core/time/timestamp.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/energy_meter.h"
#include "domain/entities/energy_reading.h"
#include "domain/entities/project.h"
#include "domain/repositories/energy_repository.h"
#include "domain/repositories/project_repository.h"
#include "presentation/features/registers/register_rules.h"

namespace vemlok {

const FutureProvider<EnergyMeter> meterProvider =
    FutureProvider<EnergyMeter>(QStringLiteral("meterProvider"), [](Ref& ref) -> Task<EnergyMeter> {
        const auto energy = ref.read(energyRepositoryProvider);
        EnergyMeter meter = demonstrationMeter();
        // An earlier run, or the sustainability screen, may have stored it already.
        auto stored = energy->hasMeter(meter.id);
        // A stored meter is only tested for by id. The built-in record is returned either way, so
        // a label changed in the database does not reach the screens through here.
        if (co_await std::move(stored))
            co_return meter;
        auto saved = energy->saveMeter(std::move(meter));
        co_return co_await std::move(saved);
    });

const FutureProvider<QList<EnergyReading>> readingsProvider = FutureProvider<QList<EnergyReading>>(
    QStringLiteral("readingsProvider"), [](Ref& ref) -> Task<QList<EnergyReading>> {
        auto meterTask = ref.watch(meterProvider.future());
        const EnergyMeter meter = co_await std::move(meterTask);
        const auto energy = ref.read(energyRepositoryProvider);
        auto saved = energy->saveReading(demonstrationReading(Timestamp::now(), meter));
        // The save must finish before the query starts, otherwise the list could miss the reading
        // just made.
        co_await std::move(saved);
        auto readings = energy->readingsForMeter(meter.id, std::nullopt, std::nullopt);
        co_return co_await std::move(readings);
    });

const FutureProvider<QList<Project>> projectsProvider =
    FutureProvider<QList<Project>>(QStringLiteral("projectsProvider"), [](Ref& ref) -> Task<QList<Project>> {
        const auto projects = ref.read(projectRepositoryProvider);
        auto listed = projects->byProperty(UniqueId(QString::fromLatin1(demo::propertyId)));
        co_return co_await std::move(listed);
    });

} // namespace vemlok
