#pragma once

#include "core/time/timestamp.h"
#include "shared/rbac/rbac.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QDate;

namespace vemlok {

struct PropertyWebsiteRecord;
struct WorkOrder;

namespace dashboard {

// In order of urgency; the overview makes only the first three.
enum class ComplianceSeverity { overdue, warning, upcoming, ok };

// One compliance check of a property, as the focus panel shows it.
struct ComplianceAlert final {
    QString propertyName;
    std::optional<QString> addressLine;
    // Lower case.
    std::optional<QString> categoryId;
    QString title;
    std::optional<Timestamp> nextDue;
    ComplianceSeverity severity = ComplianceSeverity::upcoming;

    bool operator==(const ComplianceAlert&) const = default;
};

// One work order as a card of the overview's slider. Icons are material icon names.
struct HeroStatData final {
    QString propertyLabel;
    QString title;
    QString detailLine;
    QString icon;
    QColor accent;

    bool operator==(const HeroStatData&) const = default;
};

bool isWorkorderClosed(const WorkOrder& order);
// "Klar", "Håller på" or "Ej klar".
QString swedishStatusLabel(const WorkOrder& order);

// The cards of the slider: open orders by due date, then closed ones by due date, at most ten.
QList<HeroStatData> heroStatData(const QList<WorkOrder>& orders, const QList<PropertyWebsiteRecord>& records);

// Trimmed and lower-cased, without a leading "kontroll:".
QString normalizeComplianceKeyTitle(const QString& title);
// For caretakers the property and title keys of their work orders, which limit their alerts to
// checks that already have an order; none for every other role.
std::optional<QSet<QString>> caretakerKeys(Role role, const QList<WorkOrder>& orders);

// The four most urgent compliance checks of the records.
QList<ComplianceAlert> buildComplianceAlerts(const QList<PropertyWebsiteRecord>& records,
                                             const std::optional<QSet<QString>>& keys, Timestamp now);
// What the focus panel shows of the alerts: the three due first, undated ones last.
QList<ComplianceAlert> focusPanelAlerts(QList<ComplianceAlert> alerts);

// "Datum saknas", "Idag", "3 d sen" or "Om 12 d".
QString complianceStatusLabel(const ComplianceAlert& alert, Timestamp now);
// The icon a keyword of the title suggests, if any.
std::optional<QString> alertIconForTitle(const QString& title);
QColor severityColor(ComplianceSeverity severity);
QString severityFallbackIcon(ComplianceSeverity severity);
// A known category first, then the title's keywords, then the severity.
QString complianceTileIcon(const ComplianceAlert& alert);

// The first http or https picture address of the record or its payload, used as stored.
std::optional<QString> resolvePropertyImage(const PropertyWebsiteRecord& record);
// The colour with its lightness raised by 0.08.
QColor lighten(const QColor& color);

// The property cards of the overview: ordinary records, last changed first, at most six.
QList<PropertyWebsiteRecord> highlightRecords(const QList<PropertyWebsiteRecord>& records);

// The share of the slider's width one page takes, so that a page is about 250 px wide plus its gap.
double sliderViewportFraction(double width);
// Whether a new fraction is far enough from the current one to re-lay the slider.
bool viewportFractionChanged(double current, double next);

// Today in the overview's heading, such as "3 mars 2025".
QString overviewDateText(const QDate& date);

} // namespace dashboard
} // namespace vemlok
