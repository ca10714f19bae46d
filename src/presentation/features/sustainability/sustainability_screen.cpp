/*
 * Shows electricity figures and a bar chart of demonstration readings to users who hold the read
 * right. monthReadingsProvider generates twelve daily readings, stores those the repository lacks
 * and reads back a 30-day window. The screen listens to the access context, and showAccess swaps
 * between a refusal label and a page as the answer changes. Only a granted page listens to the
 * readings, which makeContent turns into widgets. The key figures use every reading in the window,
 * the chart only the latest twelve.
 */
#include "presentation/features/sustainability/sustainability_screen.h"

#include "core/providers/widget_ref.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/energy_meter.h"
#include "domain/entities/energy_reading.h"
#include "domain/repositories/energy_repository.h"
#include "presentation/features/registers/reading_bars.h"
#include "presentation/features/registers/register_list_state.h"
#include "presentation/features/registers/register_providers.h"
#include "presentation/features/registers/register_rules.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/replace_widget.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <random>

namespace vemlok {
namespace sustainability {
namespace {

using namespace std::chrono_literals;

constexpr int generatedDays = 12;
// The chart shows the days its heading names: the latest twelve.
constexpr int chartedReadings = 12;
const ReadingBarScale chartScale{8, 150, 0};

} // namespace

QList<EnergyReading> demonstrationReadings(Timestamp now, const EnergyMeter& meter) {
    const QDate today = now.toLocal().toDateTime().date();
    const Timestamp midnight = Timestamp::local(today.year(), today.month(), today.day());
    // The fixed seed repeats the same draws in each run, but they belong to positions, not dates:
    // today takes the twelfth draw, and tomorrow the same date would take the eleventh.
    // monthReadingsProvider therefore keeps readings already stored instead of overwriting them.
    std::mt19937 generator(42);
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    QList<EnergyReading> readings;
    for (int n = generatedDays - 1; n >= 0; --n) {
        const Timestamp time = midnight - std::chrono::hours(24 * n);
        // The id comes from the time stamp, so another run on the same day produces the same ids
        // and the stored readings can be recognised. The value lies from 20 up to 50 kWh: a draw
        // of 0.5 gives 35.
        readings.append(EnergyReading{
            .id = UniqueId(QStringLiteral("er_") + QString::number(time.millisecondsSinceEpoch())),
            .meterId = meter.id,
            .timestamp = time,
            .value = 20 + 30 * draw(generator),
            .unit = QStringLiteral("kWh")});
    }
    return readings;
}

// Readings of 20, 30 and 40 kWh sum to 90 and give "90", "4.5" (0.05 kg per kWh) and "30.0". The
// average divides by the number of readings, not by 30 days. An empty list divides by 1 instead of
// 0 and gives "0", "0.0" and "0.0".
KeyFigures keyFigures(const QList<EnergyReading>& readings) {
    double sum = 0;
    for (const EnergyReading& reading : readings)
        sum += reading.value;
    const auto count = std::max<qsizetype>(1, readings.size());
    return {QString::number(sum, 'f', 0), QString::number(0.05 * sum, 'f', 1),
            QString::number(sum / double(count), 'f', 1)};
}

// Uses the same scale that makeContent hands to the bars, so a change to chartScale reaches both.
qreal barHeight(double kwh) {
    return readingBarHeight(kwh, chartScale);
}

// Sorts a copy, so the caller's order does not matter and its list stays untouched. From 14
// readings mid(2) keeps the last twelve; with five, the start is held at 0 and all are kept. It
// counts readings, not dates, so two on one day take two bars.
QList<EnergyReading> chartedDays(const QList<EnergyReading>& readings) {
    QList<EnergyReading> latest = readings;
    std::stable_sort(latest.begin(), latest.end(),
                     [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    return latest.mid(std::max<qsizetype>(0, latest.size() - chartedReadings));
}

QString barDate(Timestamp time) {
    return time.toLocal().toDateTime().date().toString(QStringLiteral("d/M"));
}

namespace {

QWidget* kpiCard(const QString& objectName, const QString& title, const QString& value, const QString& unit) {
    QFrame* card = makeCard();
    card->setObjectName(objectName);
    card->setMinimumWidth(180);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(makeTextLabel(title, TextStyle::bodySmall));
    auto* line = new QHBoxLayout;
    QLabel* shown = makeTextLabel(value, TextStyle::headlineSmall);
    // The number gets its own object name derived from the card's, such as "kpiTotalValue", so it
    // can be found apart from title and unit.
    shown->setObjectName(objectName + QStringLiteral("Value"));
    line->addWidget(shown);
    line->addWidget(makeTextLabel(unit, TextStyle::bodySmall), 0, Qt::AlignBottom);
    line->addStretch();
    layout->addLayout(line);
    return card;
}

// The day of each bar, in columns as wide as the bars' slots.
QWidget* dateRow(const QList<EnergyReading>& charted) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("consumptionDates"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const EnergyReading& reading : charted) {
        QLabel* date = makeTextLabel(barDate(reading.timestamp), TextStyle::bodySmall);
        date->setAlignment(Qt::AlignHCenter);
        // Lets a date shrink below its text width. Otherwise a long date could widen its column
        // and push the dates out of step with the bars.
        date->setMinimumWidth(1);
        layout->addWidget(date, 1);
    }
    return row;
}

// Passed to showListState as the builder of the page's content. It builds a new widget tree from
// the readings on each call and keeps nothing between calls.
QWidget* makeContent(const QList<EnergyReading>& readings) {
    const KeyFigures figures = keyFigures(readings);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    QLabel* sample =
        makeTextLabel(QStringLiteral("Exempelvärden: siffrorna och staplarna kommer från en "
                                     "demonstrationsmätare, inte från företagets egen förbrukning."),
                      TextStyle::bodyMedium);
    sample->setObjectName(QStringLiteral("sampleValuesNote"));
    sample->setWordWrap(true);
    layout->addWidget(sample);
    auto* kpis = new WrapRow(12);
    kpis->add(kpiCard(QStringLiteral("kpiTotal"), QStringLiteral("Total kWh (30d)"), figures.totalKwh,
                      QStringLiteral("kWh")));
    kpis->add(
        kpiCard(QStringLiteral("kpiCo2"), QStringLiteral("CO₂e (30d)"), figures.co2Kg, QStringLiteral("kg")));
    kpis->add(kpiCard(QStringLiteral("kpiAverage"), QStringLiteral("Dagligt snitt"), figures.dailyAverage,
                      QStringLiteral("kWh/d")));
    layout->addWidget(kpis);
    layout->addWidget(makeTextLabel(QStringLiteral("Förbrukning, senaste 12 dgr"), TextStyle::titleMedium));
    // Bars and dates are both made from this one list, so the date at a position belongs to the
    // bar at that position.
    const QList<EnergyReading> charted = chartedDays(readings);
    QList<double> values;
    for (const EnergyReading& reading : charted)
        values.append(reading.value);
    auto* bars =
        new ReadingBars(values, {.rowHeight = 160, .color = QColor(0x43, 0xA0, 0x47), .scale = chartScale});
    bars->setObjectName(QStringLiteral("consumptionBars"));
    layout->addWidget(bars);
    layout->addWidget(dateRow(charted));
    layout->addStretch();
    return content;
}

QLabel* makeRefusal() {
    QLabel* refusal =
        makeTextLabel(QStringLiteral("Behörighet saknas för hållbarhet"), TextStyle::bodyMedium);
    refusal->setObjectName(QStringLiteral("sustainabilityAccessRefused"));
    refusal->setAlignment(Qt::AlignCenter);
    return refusal;
}

// Asks for the right on the demonstration property within the user's own company, not for the
// right in general.
bool mayRead(const RbacContext& context) {
    return can(context, QStringLiteral("sustainability.read"),
               {.companyId = context.companyId, .propertyId = QString::fromLatin1(demo::propertyId)});
}

} // namespace
} // namespace sustainability

const FutureProvider<QList<EnergyReading>> monthReadingsProvider = FutureProvider<QList<EnergyReading>>(
    QStringLiteral("monthReadingsProvider"), [](Ref& ref) -> Task<QList<EnergyReading>> {
        const auto energy = ref.watch(energyRepositoryProvider);
        auto meterTask = ref.watch(meterProvider.future());
        const EnergyMeter meter = co_await std::move(meterTask);
        const Timestamp now = Timestamp::now();
        // Holds twelve readings, oldest first, so first() and last() exist and span the range to
        // look up.
        const QList<EnergyReading> generated = sustainability::demonstrationReadings(now, meter);
        // A reading stored before stays as it was.
        auto storedTask =
            energy->readingsForMeter(meter.id, generated.first().timestamp, generated.last().timestamp);
        QSet<QString> stored;
        for (const EnergyReading& reading : co_await std::move(storedTask))
            stored.insert(reading.id.value());
        for (const EnergyReading& reading : generated)
            if (!stored.contains(reading.id.value())) {
                // Readings are saved one at a time. If a save throws, the earlier ones stay stored
                // and a later run skips them by id.
                auto saving = energy->saveReading(reading);
                co_await std::move(saving);
            }
        // 2,592,000 seconds are 30 days of 24 hours. Runs on earlier days may have left readings
        // in this window, so it can hold more than the twelve just generated; chartedDays cuts it
        // down for the chart.
        auto windowTask = energy->readingsForMeter(meter.id, now - std::chrono::seconds(2'592'000), now);
        QList<EnergyReading> window = co_await std::move(windowTask);
        if (window.isEmpty())
            co_return generated;
        co_return window;
    });

SustainabilityScreen::SustainabilityScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this)) {
    setObjectName(QStringLiteral("sustainabilityScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Firing immediately fills the screen during construction, so the layout must already be in
    // place. A null context counts as refused.
    m_ref->listen(
        rbacProvider,
        [this](const RbacContextPtr& context) { showAccess(context && sustainability::mayRead(*context)); },
        {.fireImmediately = true});
}

SustainabilityScreen::~SustainabilityScreen() = default;

void SustainabilityScreen::showAccess(bool granted) {
    // m_granted starts without a value, so the first call builds content even for a refusal. Later
    // context changes that leave the answer the same keep the page as it is.
    if (m_granted == granted)
        return;
    m_granted = granted;
    // Dropped before the page is replaced, because its callback holds a plain pointer to that
    // page.
    m_readingsRef.reset();
    auto* page = granted ? new RegisterPage(QStringLiteral("Hållbarhet")) : nullptr;
    QWidget* content = page ? static_cast<QWidget*>(page) : sustainability::makeRefusal();
    if (m_content)
        replaceWidget(m_content, content);
    else
        layout()->addWidget(content);
    m_content = content;
    if (!page)
        return;
    // Created only after access is granted, so a refused user does not start the loading and
    // storing of readings from here.
    m_readingsRef = std::make_unique<WidgetRef>(m_container, page);
    m_readingsRef->listen(monthReadingsProvider,
                          [page](const AsyncValue<QList<EnergyReading>>& readings) {
                              showListState(*page, readings, QStringLiteral("Ingen energidata tillgänglig"),
                                            sustainability::makeContent);
                          },
                          {.fireImmediately = true});
}

} // namespace vemlok
