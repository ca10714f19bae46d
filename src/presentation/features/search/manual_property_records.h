#pragma once

#include "core/error.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vemlok {

class PropertyInventoryStore;
template <typename T>
class Task;
struct RbacContext;

// The five address fields of a form, as typed.
struct AddressFields final {
    QString street;
    QString postalCode;
    QString city;
    QString region;
    QString country;
};

// The trimmed parts with the blank ones absent; none when every part is blank.
std::optional<PropertyAddress> addressFromFields(const AddressFields& fields);

// "<prefix>_<companyId>_<epochMilliseconds>".
QString generateManualFingerprint(const QString& companyId, qint64 epochMilliseconds,
                                  const QString& prefix = QStringLiteral("manual"));

struct ManualPropertyInput final {
    QString name;
    AddressFields address;
    QString sourceUrl;
    QString fingerprint;
    QString notes;
};

// Where a property made by hand comes from: the search screen's record also carries its name as
// an alias, the console's has none.
enum class ManualPropertyOrigin { searchScreen, adminConsole };

// A property made by hand in the company; a blank ID or source gets a generated one. Its payload
// marks it as made by hand and by where ("createdFromSearch" or "createdFromAdmin").
PropertyWebsiteRecord buildManualPropertyRecord(const QString& companyId, const ManualPropertyInput& input,
                                                qint64 epochMilliseconds, ManualPropertyOrigin origin);

// Whether the company's records hold the fingerprint: a record saved under it would replace that
// property, its compliance entries and payload included. Failures of the store reach the caller.
Task<bool> companyHasFingerprint(std::shared_ptr<PropertyInventoryStore> store, QString companyId,
                                 QString fingerprint);

struct ManualApartmentInput final {
    QString unitNumber;
    QString floor;
    QString sizeSqm;
    QString rent;
    QString currency;
    QString notes;
};

// An apartment under the parent, in the parent's company and at the parent's address. Numbers
// that do not parse leave their key out.
PropertyWebsiteRecord buildManualApartmentRecord(const PropertyWebsiteRecord& parent,
                                                 const ManualApartmentInput& input, qint64 epochMilliseconds);

// One user's edit of a record's address and picture address: the record as the form showed it and
// the fields as saved.
struct PropertyEdit final {
    PropertyWebsiteRecord shown;
    AddressFields address;
    QString imageUrl;
    // The parts, by label, whose typed value the user chose to keep over someone else's.
    QStringList keptOverOthers;
};

// A part of the edit form (an address part or the picture address): as typed, as the form showed
// it and as the latest copy holds it.
struct EditedPropertyPart final {
    QString label; // as the form names the part
    QString typed;
    std::optional<QString> shown;
    std::optional<QString> held;

    bool changedHere() const;
    bool changedThere() const;
    // The value a save stores: the latest copy's when the user left the part as shown.
    std::optional<QString> saved() const;
};

// The parts of the form in its order: street, postal code, city, region, country, picture address.
QList<EditedPropertyPart> editedPropertyParts(const PropertyEdit& edit, const PropertyWebsiteRecord& latest);

// A part of the form that this user and someone else both changed since the form showed it.
struct PropertyFieldConflict final {
    QString label; // as the form names the part
    QString theirs;
    QString ours;
};

// Nothing was saved: someone else changed parts that this user changed too. `latest` holds their values.
class PropertyEditConflict final : public Error {
public:
    PropertyEditConflict(QList<PropertyFieldConflict> conflicts, PropertyWebsiteRecord latest);
    const QList<PropertyFieldConflict>& conflicts() const { return m_conflicts; }
    const PropertyWebsiteRecord& latest() const { return m_latest; }

private:
    QList<PropertyFieldConflict> m_conflicts;
    PropertyWebsiteRecord m_latest;
};

// The parts that both this user and someone else changed to different values since the form showed
// the record, leaving out those the user chose to keep.
QList<PropertyFieldConflict> propertyEditConflicts(const PropertyEdit& edit,
                                                   const PropertyWebsiteRecord& latest);

// The latest copy of the record with the address parts and the picture address (none when blank)
// that the user changed from what the form showed, updated now; the parts the user left as shown
// keep the latest copy's values, so that a colleague's change saved meanwhile stays.
PropertyWebsiteRecord applyPropertyEdit(const PropertyEdit& edit, const PropertyWebsiteRecord& latest);

// The company a manual property is created in: the active company, else the first permitted one
// by plain text order; none when the user has neither.
std::optional<QString> manualPropertyCompany(const RbacContext& context);

// The records that may be an apartment's parent: those that are not apartments, by name.
QList<PropertyWebsiteRecord> apartmentParentCandidates(QList<PropertyWebsiteRecord> records);

// The records whose text contains the trimmed query (any case), in their order; every record for a
// blank query.
QList<PropertyWebsiteRecord>
filterRecordsByText(const QList<PropertyWebsiteRecord>& records, const QString& query,
                    const std::function<QString(const PropertyWebsiteRecord&)>& textOf);

// The records whose name and full address contain the trimmed query (any case), in their order.
QList<PropertyWebsiteRecord> filterPickerRecords(const QList<PropertyWebsiteRecord>& records,
                                                 const QString& query);

} // namespace vemlok
