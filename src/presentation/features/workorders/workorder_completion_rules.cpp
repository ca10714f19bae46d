/*
 * Works out what completing a work order should record: who performed it, which creator id the
 * commit gets, the transcript text and the updated compliance entries. The functions hold no
 * shared state and write nothing to storage; results go back to the caller. A compliance order is
 * recognised by the entry id extracted from its description, and that id steers the instruction
 * lookup, the transcript's fallback message and the matching of entries. Missing or blank input
 * generally falls through to the next source, ending in a default or an empty optional.
 */
#include "presentation/features/workorders/workorder_completion_rules.h"

#include "core/json/json_text.h"
#include "domain/entities/work_order.h"
#include "presentation/features/workorders/workorder_compliance_entry.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/commit/attachment_section.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

QString trimmedOf(const std::optional<QString>& text) {
    return text.value_or(QString()).trimmed();
}

// Accepts the cycle as a JSON number or as text. A number loses its fraction, so 30.9 gives 30,
// while text must parse as a whole integer, so "30.9" gives no cycle at all.
std::optional<qint64> cycleDaysOf(const Json& entry) {
    const auto value = entry.find("cycleDays");
    if (value == entry.end())
        return std::nullopt;
    if (value->is_number()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? std::optional<qint64>(qint64(std::trunc(number))) : std::nullopt;
    }
    bool ok = false;
    const qint64 days = jsonTextForm(*value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(days) : std::nullopt;
}

// Either link is enough: the entry names this order as its task, or the order's description names
// the entry. The second test is skipped when the description carries no entry id.
bool belongsToOrder(const Json& entry, const WorkOrder& order, const std::optional<QString>& complianceId) {
    return complianceEntryText(entry, "taskWorkOrderId") == order.id.value() ||
           (complianceId && complianceEntryText(entry, "id") == *complianceId);
}

} // namespace

std::optional<QString> resolveComplianceInstructionText(const WorkOrder& order,
                                                        const PropertyWebsiteRecord* record) {
    const std::optional<QString> entryId = extractComplianceEntryId(order.description);
    if (!entryId)
        return std::nullopt;
    const Json* entry = findComplianceEntry(record, *entryId);
    if (!entry)
        return std::nullopt;
    const QString notes = complianceEntryText(*entry, "notes");
    return notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
}

// Takes the first non-blank source: the performer's name, then email, then what the user lookup
// knows about the id, and only after that the assignee stored on the order. A performer with any
// usable field therefore wins over the assignee.
std::optional<QString> resolvePerformedByLabel(const CompletionPerformer& performer, const WorkOrder& order,
                                               const UserLookup& users) {
    if (const QString name = trimmedOf(performer.displayName); !name.isEmpty())
        return name;
    if (const QString email = trimmedOf(performer.email); !email.isEmpty())
        return email;
    if (const QString userId = trimmedOf(performer.userId); !userId.isEmpty()) {
        if (const auto user = users.constFind(userId); user != users.constEnd()) {
            if (const QString name = trimmedOf(user->displayName()); !name.isEmpty())
                return name;
            if (!user->email().trimmed().isEmpty())
                return user->email();
        }
        // An id that is unknown to the lookup, or whose user has neither name nor email, still
        // identifies the performer, so it is returned itself instead of falling back to the
        // assignee.
        return userId;
    }
    if (const QString stored = trimmedOf(order.assigneeName); !stored.isEmpty())
        return stored;
    if (order.assigneeId)
        return order.assigneeId->value();
    return std::nullopt;
}

QString resolveCommitCreatorId(const std::optional<QString>& userId, const WorkOrder& order) {
    if (userId && !userId->isEmpty())
        return *userId;
    if (order.assigneeId && !order.assigneeId->value().isEmpty())
        return order.assigneeId->value();
    // With neither a user nor an assignee the id is derived from the company: company "c1" gives
    // "auto_c1".
    return QStringLiteral("auto_") + order.companyId.value();
}

QString stripBilagorSection(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const QStringList lines = trimmed.split(QLatin1Char('\n'));
    // Cuts at the first line that is exactly the header once trimmed. "Byt
    // filter\nBilagor:\nfoto.jpg" gives "Byt filter"; a line such as "Bilagor: 2" does not match
    // and stays. A header on the first line leaves an empty text.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == u"Bilagor:")
            return lines.first(i).join(QLatin1Char('\n')).trimmed();
    return trimmed;
}

QString workorderCompletionTranscript(const WorkOrder& order, const QList<CompletionAttachment>& attachments,
                                      const std::optional<QString>& attestedBy,
                                      const std::optional<QString>& instructionText, const QString& note,
                                      const std::optional<QString>& performer) {
    const QString performerLabel = trimmedOf(performer);
    const QString attestedLabel = trimmedOf(attestedBy);
    const bool isComplianceOrder = extractComplianceEntryId(order.description).has_value();
    // A compliance order's description is not offered as the message; without a note such an order
    // gets the standard sentence below.
    const QString fallback = !isComplianceOrder && order.description
                                 ? stripComplianceTags(*order.description).trimmed()
                                 : QString();
    QString message = note.trimmed();
    if (message.isEmpty())
        message = fallback.isEmpty() ? QStringLiteral("Åtgärden har markerats som klar.") : fallback;
    const QString due = order.dueDate ? fmtDate(*order.dueDate) : QStringLiteral("ingen deadline angiven");

    QString text;
    if (!performerLabel.isEmpty())
        text += QStringLiteral("Utförd av: ") + performerLabel + u'\n';
    if (!attestedLabel.isEmpty())
        text += QStringLiteral("Intygad av: ") + attestedLabel + u'\n';
    // The instruction's own attachment list is dropped here, so the transcript does not repeat it
    // as if it belonged to this completion.
    if (const QString section = stripBilagorSection(trimmedOf(instructionText)); !section.isEmpty())
        text += QStringLiteral("\nÅtgärd (enligt kortkommando):\n") + section + QStringLiteral("\n\n");
    text += QStringLiteral("Arbetsuppgift \"") + stripComplianceTags(order.title) +
            QStringLiteral("\" avslutades. Deadline: ") + due + u'.';
    // What was typed (the note, the order's own texts, the instruction) may hold a header line: only
    // the section below is read as the attachments.
    text = guardTypedSectionHeaders(text + u'\n' + message);
    if (attachments.isEmpty())
        return text;
    text += QStringLiteral("\n\nBilagor:");
    for (const CompletionAttachment& attachment : attachments)
        text += u'\n' + attachmentItemLine({.name = attachment.name,
                                            .url = attachment.url.value_or(QString()),
                                            .path = attachment.path.value_or(QString())});
    return text;
}

// Repeatable is the default: a missing value, JSON null, an array or an object all give true. Only
// false, the number 0 and the texts "false", "0" and "no" turn it off, ignoring case and
// surrounding spaces, so " No " gives false.
bool parseRepeatableValue(const Json* value) {
    if (!value)
        return true;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0;
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed().toLower();
        return !(text == u"false" || text == u"0" || text == u"no");
    }
    return true;
}

// Returns a full copy of the list with the completion written into each matching entry, or nothing
// when no entry matches, which lets the caller tell that there is nothing to save. The input stays
// untouched.
std::optional<Json> entriesWithCompletion(const Json& entries, const WorkOrder& order,
                                          const Timestamp& commitDate, const QString& commitId,
                                          const std::optional<QString>& performer) {
    const std::optional<QString> complianceId = extractComplianceEntryId(order.description);
    const std::string date = commitDate.toIso8601().toStdString();
    const std::string id = commitId.toStdString();
    const QString performerLabel = trimmedOf(performer);
    bool matched = false;
    Json updated = Json::array();
    for (const Json& item : entries) {
        // Items that are not objects are copied as they are, which keeps the list's length and
        // order and spares the key lookups from a value without keys.
        if (!item.is_object() || !belongsToOrder(item, order, complianceId)) {
            updated.push_back(item);
            continue;
        }
        matched = true;
        Json entry = item;
        entry["taskWorkOrderStatus"] = "done";
        entry["taskWorkOrderCompletedAt"] = date;
        // Without a performer label these two keys keep whatever the entry already held, while the
        // dates and commit ids are still overwritten.
        if (!performerLabel.isEmpty()) {
            entry["taskWorkOrderCompletedBy"] = performerLabel.toStdString();
            entry["taskWorkOrderAttestedBy"] = performerLabel.toStdString();
        }
        entry["taskWorkOrderAttestedAt"] = date;
        entry["taskWorkOrderCompletionCommitId"] = id;
        entry["linkedCommitId"] = id;
        entry["linkedCommitAt"] = date;
        entry["lastPerformed"] = date;
        const auto repeatable = item.find("repeatable");
        const std::optional<qint64> cycle = cycleDaysOf(item);
        // The next due date counts from the completion, not from the previous due date: a cycle of
        // 30 completed on 1 March gives 31 March. Days are fixed 24-hour steps. When the entry is
        // not repeatable, or its cycle is missing, zero or negative, an existing "nextDue" is left
        // unchanged.
        if (parseRepeatableValue(repeatable == item.end() ? nullptr : &*repeatable) && cycle && *cycle > 0)
            entry["nextDue"] = (commitDate + std::chrono::hours(24) * *cycle).toIso8601().toStdString();
        updated.push_back(std::move(entry));
    }
    return matched ? std::optional<Json>(std::move(updated)) : std::nullopt;
}

} // namespace vemlok
