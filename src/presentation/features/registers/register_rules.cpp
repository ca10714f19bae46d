/*
 * Builds the fixed demonstration records and works out the text and geometry of the reading bars,
 * without widgets or storage. The records share the ids in the demo namespace, which is what ties
 * meter, equipment and projects to the same company and property. The current time is passed in by
 * the caller, and it supplies both the new ids and the varying part of the sample names.
 */
#include "presentation/features/registers/register_rules.h"

#include "core/time/timestamp.h"
#include "domain/entities/energy_meter.h"
#include "domain/entities/energy_reading.h"
#include "domain/entities/equipment.h"
#include "domain/entities/project.h"

#include <QDateTime>

#include <algorithm>

namespace vemlok {
namespace {

constexpr qreal barGap = 2;

UniqueId demoId(const char* id) {
    return UniqueId(QString::fromLatin1(id));
}

QString secondOfMinute(const Timestamp& now) {
    return QString::number(now.toLocal().toDateTime().time().second());
}

} // namespace

// Two calls with the same millisecond give the same id.
QString newRegisterId(const Timestamp& now) {
    return QString::number(now.millisecondsSinceEpoch());
}

EnergyMeter demonstrationMeter() {
    return EnergyMeter{.id = demoId(demo::meterId),
                       .companyId = demoId(demo::companyId),
                       .propertyId = demoId(demo::propertyId),
                       .label = QStringLiteral("Elmätare"),
                       .type = QStringLiteral("electricity")};
}

EnergyReading demonstrationReading(const Timestamp& now, const EnergyMeter& meter) {
    return EnergyReading{.id = UniqueId(newRegisterId(now)),
                         .meterId = meter.id,
                         .timestamp = now.toLocal(),
                         .value = 42.3,
                         .unit = QStringLiteral("kWh")};
}

Equipment sampleEquipment(const Timestamp& now) {
    return Equipment{.id = UniqueId(newRegisterId(now)),
                     .companyId = demoId(demo::companyId),
                     .propertyId = demoId(demo::propertyId),
                     .label = QStringLiteral("Sensor ") + secondOfMinute(now)};
}

Project sampleProject(const Timestamp& now) {
    return Project{.id = UniqueId(newRegisterId(now)),
                   .companyId = demoId(demo::companyId),
                   .propertyId = demoId(demo::propertyId),
                   .name = QStringLiteral("Projekt ") + secondOfMinute(now),
                   .budget = 100000};
}

// With the default scale 42.3 gives 126.9, 2 gives 6 and is raised to 10, and 50 gives 150 and is
// cut to 140. The scale's minHeight must not exceed its maxHeight, as std::clamp requires.
qreal readingBarHeight(double value, const ReadingBarScale& scale) {
    return std::clamp(3 * value, scale.minHeight, scale.maxHeight);
}

QString readingBarLabel(double value, const ReadingBarScale& scale) {
    return QString::number(value, 'f', scale.decimals);
}

QList<QRectF> readingBarRects(const QList<double>& values, const QSizeF& area, const ReadingBarScale& scale) {
    QList<QRectF> bars;
    if (values.isEmpty())
        return bars;
    // Four values across a width of 200 get slots of 50, so the bars start at 2, 52, 102 and 152
    // and are 46 wide. The empty list has returned by now, which avoids dividing by zero.
    const qreal slot = area.width() / values.size();
    for (qsizetype i = 0; i < values.size(); ++i) {
        const qreal height = readingBarHeight(values[i], scale);
        // A slot narrower than both gaps gives a bar of width zero instead of a negative one.
        bars.append(
            QRectF(i * slot + barGap, area.height() - height, std::max(slot - 2 * barGap, 0.0), height));
    }
    return bars;
}

QString projectBudgetText(std::optional<double> budget) {
    return QStringLiteral("Budget: ") + (budget ? QString::number(*budget, 'f', 0) : QStringLiteral("-"));
}

} // namespace vemlok
