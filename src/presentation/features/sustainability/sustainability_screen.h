#pragma once

#include "core/providers/future_provider.h"
#include "core/time/timestamp.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace vemlok {

class ProviderContainer;
class RegisterPage;
class WidgetRef;
struct EnergyReading;
struct EnergyMeter;

namespace sustainability {

// The twelve demonstration readings of the meter, one per day up to today's midnight, drawn from a
// generator seeded 42, oldest first.
QList<EnergyReading> demonstrationReadings(Timestamp now, const EnergyMeter& meter);

struct KeyFigures {
    QString totalKwh;
    QString co2Kg;
    QString dailyAverage;
};
KeyFigures keyFigures(const QList<EnergyReading>& readings);

// A bar is three pixels per kWh, kept between 8 and 150.
qreal barHeight(double kwh);

// The readings the chart shows: the latest twelve days, oldest first.
QList<EnergyReading> chartedDays(const QList<EnergyReading>& readings);
// The day under a bar, "5/3".
QString barDate(Timestamp time);

} // namespace sustainability

// The readings of the last 30 days, the demonstration readings stored first; kept for the run.
extern const FutureProvider<QList<EnergyReading>> monthReadingsProvider;

// "/sustainability": electricity figures of the last 30 days and a chart of daily use.
class SustainabilityScreen final : public QWidget {
public:
    explicit SustainabilityScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~SustainabilityScreen() override;

private:
    void showAccess(bool granted);

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    std::unique_ptr<WidgetRef> m_readingsRef;
    QWidget* m_content = nullptr;
    std::optional<bool> m_granted;
};

} // namespace vemlok
