/*
 * Turns the loosely typed fields of a work order into the labels, dates and sort keys the screens
 * show. Statuses are compared in lower case, completion words as a whole and progress words as
 * parts of the text. Names and properties go through a chain of sources, from the looked-up record
 * down to what the order itself holds. The functions keep no state beyond two compiled patterns,
 * and the lookups are passed in by the caller.
 */
#include "presentation/features/workorders/workorder_vocabulary.h"

#include "domain/entities/work_order.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/utils/property_share_utils.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_models.h"

#include <QDateTime>
#include <QRegularExpression>

namespace vemlok {
namespace {

// The search is case-sensitive and the words are lower case, so callers lower the text first.
bool containsAny(const QString& text, std::initializer_list<const char16_t*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char16_t* word) { return text.contains(QStringView(word)); });
}

QString nonEmpty(const std::optional<QString>& text) {
    return text.value_or(QString());
}

} // namespace

bool isCompletionStatus(const std::optional<QString>& status) {
    if (!status || status->isEmpty())
        return false;
    // The whole text must match: "incomplete" contains "complete" but is not a completion.
    const QString lower = status->toLower();
    return lower == u"done" || lower == u"completed" || lower == u"complete" || lower == u"klar";
}

// Other statuses keep their blanks: " Open " becomes " open ".
QString normalizeWorkorderStatus(const QString& status) {
    return isCompletionStatus(status) ? QStringLiteral("done") : status.toLower();
}

bool isProgressStatus(const std::optional<QString>& status) {
    return containsAny(nonEmpty(status).trimmed().toLower(),
                       {u"progress", u"pågår", u"pagar", u"ongoing", u"in_progress"});
}

QString swedishStatusLabel(const WorkOrder& order) {
    // Trimming here lets " Klar " count as done, which isCompletionStatus alone would refuse. A
    // missing status becomes empty text and ends up as "Ej klar".
    const QString status = nonEmpty(order.status).trimmed().toLower();
    if (isCompletionStatus(status))
        return QStringLiteral("Klar");
    if (containsAny(status, {u"progress", u"pågår", u"pagar", u"ongoing"}))
        return QStringLiteral("Håller på");
    return QStringLiteral("Ej klar");
}

// The compliance service reads the tag as this vocabulary does: the first tag of at least one
// character, its id trimmed; a blank id names nothing.
std::optional<QString> extractComplianceEntryId(const std::optional<QString>& description) {
    if (!description || description->trimmed().isEmpty())
        return std::nullopt;
    return complianceEntryIdOf(description->trimmed());
}

QString stripComplianceTags(const QString& text) {
    // At least one character must follow the colon, so "[_compliance:]" stays in the text. The
    // blanks around a tag are taken along with it.
    static const QRegularExpression tag(QStringLiteral("\\s*\\[_compliance:[^\\]]+\\]\\s*"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString stripped = text;
    // The tag leaves one blank behind so that its neighbours do not run together: "Check
    // [_compliance:x] roof" becomes "Check roof".
    stripped.replace(tag, QStringLiteral(" "));
    // Line breaks count as white space too, so a text of several lines comes out as one.
    stripped.replace(blanks, QStringLiteral(" "));
    return stripped.trimmed();
}

QString fmtDate(const Timestamp& time) {
    const QDate date = time.toDateTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString dueDateLabel(const WorkOrder& order) {
    return order.dueDate ? fmtDate(*order.dueDate) : QStringLiteral("–");
}

QString createdDateLabel(const WorkOrder& order) {
    return order.createdAt ? fmtDate(*order.createdAt) : QStringLiteral("-");
}

// The fallback places undated orders before those created from 1970 on when sorting by ascending
// time.
Timestamp createdAtForSort(const WorkOrder& order) {
    return order.createdAt ? *order.createdAt : Timestamp::local(1970, 1, 1);
}

// The looked-up user wins over the name stored on the order, so a renamed user shows under the new
// name. A user with neither display name nor e-mail falls through to the stored name, as does an
// id the lookup lacks.
QString assigneeName(const WorkOrder& order, const UserLookup& users) {
    if (order.assigneeId) {
        if (const auto user = users.constFind(order.assigneeId->value()); user != users.constEnd()) {
            if (const QString name = nonEmpty(user->displayName()); !name.isEmpty())
                return name;
            if (!user->email().isEmpty())
                return user->email();
        }
    }
    if (const QString stored = nonEmpty(order.assigneeName); !stored.isEmpty())
        return stored;
    return QStringLiteral("Otilldelad");
}

// Lower case makes the sort ignore capitals. Orders without a name sort as "otilldelad", among the
// names in O rather than at either end.
QString assigneeSortKey(const WorkOrder& order, const UserLookup& users) {
    return assigneeName(order, users).toLower();
}

QString workorderPropertyLabel(const WorkOrder& order, const PropertyIndex& properties) {
    const QString& propertyId = order.propertyId.value();
    const auto record = properties.constFind(propertyId);
    // A property absent from the index shows its raw id, as does a record with neither a name nor
    // a formatted address.
    if (record == properties.constEnd())
        return propertyId;
    if (!record->name.isEmpty())
        return record->name;
    if (const QString street = formatPropertyAddress(record->address); !street.isEmpty())
        return street;
    return propertyId;
}

} // namespace vemlok
