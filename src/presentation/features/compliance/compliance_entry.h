#pragma once

#include "core/providers/future_provider.h"
#include "core/time/timestamp.h"
#include "shared/services/compliance/compliance_entry_format.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

class QColor;

namespace vemlok {

enum class ComplianceSeverity { ok, warning, overdue, unknown };

// The colour every view shows the state in.
QColor colorOf(ComplianceSeverity severity);
// "ComplianceSeverity." and the value's name.
QString severityName(ComplianceSeverity severity);

// A typed, read-only view of one stored compliance entry, as the compliance screen and its
// reports use it. A changed entry is a new value built from the old one's fields.
struct ComplianceEntry final {
    QString id;
    QString title;
    std::optional<QString> regulation;
    std::optional<Timestamp> lastPerformed;
    std::optional<Timestamp> nextDue;
    std::optional<QString> sourceUrl;
    std::optional<QString> notes;
    int warningDays = 90;
    QString dataSource = QStringLiteral("web");
    int cycleDays = 365;
    std::optional<QString> categoryId;
    std::optional<QString> programId;
    std::optional<QString> criterionId;
    std::optional<QString> uniqueKey;
    std::optional<int> points;
    std::optional<QString> taskWorkOrderId;
    std::optional<QString> taskWorkOrderStatus;
    std::optional<Timestamp> taskWorkOrderCreatedAt;
    std::optional<Timestamp> taskWorkOrderCompletedAt;
    std::optional<QString> taskWorkOrderCompletedBy;
    std::optional<QString> taskWorkOrderCompletionCommitId;
    std::optional<QString> taskWorkOrderAssigneeId;
    std::optional<QString> taskWorkOrderAssigneeName;
    std::optional<QString> linkedCommitId;
    std::optional<Timestamp> linkedCommitAt;
    bool repeatable = true;
    std::optional<nlohmann::ordered_json> greenLoan;
    // The title as stored, when the model shows it shortened (an old document import's): written back
    // as long as `title` is still that shortened form, so that a save leaves the stored title as it was.
    std::optional<QString> storedTitle;

    // Never fails: every key falls back as the entry format says. An entry without an id gets one
    // computed from its content and the record's fingerprint.
    static ComplianceEntry fromRaw(const nlohmann::ordered_json& raw, const QString& fingerprint);
    // The keys in their fixed order; the ones the model does not hold are not written.
    nlohmann::ordered_json toRaw() const;

    ComplianceSeverity severity(Timestamp now) const;
    bool isComplaint() const;
    bool hasActiveWorkOrder() const;
    // A complaint still to be dealt with: it has a deadline that no completed work order ended.
    bool isOpenComplaint() const;
    std::optional<QString> effectiveCommitId() const;
    QStringList missingFields() const;
    bool hasMissingData() const { return !missingFields().isEmpty(); }
    QString sourceInfo() const;
    QString intervalLabel() const;
    // A material icon name.
    QString icon() const;

    ComplianceIdentityFields identityFields() const;
};

// The screen's identity key of an entry (every form but the raw one).
QString complianceIdentityKey(const ComplianceEntry& entry);
bool sameComplianceIdentity(const ComplianceEntry& first, const ComplianceEntry& second);
nlohmann::ordered_json mergeComplianceDeletionMarkers(const nlohmann::ordered_json* oldMarkers,
                                                      const QList<ComplianceEntry>& live,
                                                      const QList<ComplianceEntry>& deleted,
                                                      Timestamp nowUtc);

// One property record with its entries, in stored order.
struct PropertyComplianceModel final {
    PropertyWebsiteRecord record;
    QList<ComplianceEntry> entries;
};

QList<ComplianceEntry> extractComplianceEntries(const PropertyWebsiteRecord& record);

// The stored id an entry gets when it has none: the fingerprint, "-" and a hash of its content.
QString stableFallbackId(const nlohmann::ordered_json& raw, const QString& fingerprint);
// "2 år", "3 månader", "45 dagar".
QString daysIntervalLabel(int days);
// Local midnight of the value's calendar day, read in its own zone.
Timestamp dateOnly(Timestamp time);
// Whether the instant is late enough to fall in the year 9999 in some time zone: a cheap test that
// spares the calendar conversion of every ordinary due date.
bool mayFallInYear9999(Timestamp time);
QString formatAddress(const std::optional<PropertyAddress>& address, bool includeLocality = false);
// Text stored after a wrong decoding ("HÃ¤lsa") read again as UTF-8.
QString repairMojibake(const QString& text);
bool isLinkedWorkOrderDone(const std::optional<QString>& status);
// "klar", "håller på" or "ej klar".
QString linkedWorkOrderStatusLabel(const std::optional<QString>& status);

// The visible records with their entries, sorted by name.
extern const FutureProvider<QList<PropertyComplianceModel>> propertyComplianceProvider;

} // namespace vemlok
