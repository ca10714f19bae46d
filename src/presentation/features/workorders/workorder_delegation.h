#pragma once

#include "domain/entities/work_order.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_models.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace vemlok {

class ProviderContainer;
template <typename T>
class Task;

// What the delegation dialog hands back.
struct DelegatedWorkorderDraft final {
    // The chosen user, or none for an order that everybody sees.
    QList<AuthUserRecord> assignees;
    QString title;
    PropertyWebsiteRecord property;
    QString status;
    std::optional<Timestamp> dueDate;
    std::optional<QString> description;
};

// Where the session stands and who acts, for the orders a delegation makes.
struct DelegationContext final {
    QString accessCompanyId;
    std::optional<QString> sessionPropertyId;
    std::optional<QString> sessionUnitId;
    Timestamp createdAt;
};

// The orders of one delegation: one per assignee ("<µs>_<i>"), or one unassigned ("<µs>_unassigned"),
// under the company of the property (else the active company, else the first assignee's).
// The session's unit goes only onto orders for the session's own property.
QList<WorkOrder> delegatedWorkorders(const DelegatedWorkorderDraft& draft, const DelegationContext& context);

// The property's name, " – " and its street; the name alone without a street.
QString delegationPropertyLabel(const PropertyWebsiteRecord& record);
// The labels of the property list, one per record: a company-wide record names its company when the
// records are of more than one company.
QStringList delegationPropertyLabels(const QList<PropertyWebsiteRecord>& records,
                                     const QHash<QString, QString>& companyNames);

// Asks for the assignee, property, title, status, due date and description of a new work order and
// creates it; true when orders were created. Only properties the user may create orders on are
// offered; a refused creation opens the dialog again as the user left it.
Task<bool> createDelegatedWorkorder(QPointer<QWidget> shown, ProviderContainer& container);

} // namespace vemlok
