#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace vemlok {

struct EnergyMeter;
struct EnergyReading;
struct Equipment;
struct Project;
class Timestamp;

// The fixed records the register screens work on.
namespace demo {
inline constexpr char companyId[] = "company_stub";
inline constexpr char propertyId[] = "property_stub";
inline constexpr char meterId[] = "meter_stub";
} // namespace demo

// A new record's id: the time in milliseconds since 1970, as a decimal number.
QString newRegisterId(const Timestamp& now);

EnergyMeter demonstrationMeter();
// The reading that opening the energy screen stores for the meter.
EnergyReading demonstrationReading(const Timestamp& now, const EnergyMeter& meter);
// The items that the add buttons store, named after the second of the current minute.
Equipment sampleEquipment(const Timestamp& now);
Project sampleProject(const Timestamp& now);

// How a row of reading bars is drawn: three pixels per unit, kept between the two heights, labelled
// with the decimals given.
struct ReadingBarScale {
    qreal minHeight = 10;
    qreal maxHeight = 140;
    int decimals = 1;
};

qreal readingBarHeight(double value, const ReadingBarScale& scale = {});
QString readingBarLabel(double value, const ReadingBarScale& scale = {});
// The bars side by side across the area, sharing its width, standing on its bottom edge.
QList<QRectF> readingBarRects(const QList<double>& values, const QSizeF& area,
                              const ReadingBarScale& scale = {});

QString projectBudgetText(std::optional<double> budget);

} // namespace vemlok
