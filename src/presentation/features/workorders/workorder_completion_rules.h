#pragma once

#include "presentation/features/workorders/workorder_vocabulary.h"

#include <QList>

#include <nlohmann/json_fwd.hpp>

namespace vemlok {

// One file of a completion: a local path until it is uploaded, then the backend's address.
struct CompletionAttachment final {
    QString name;
    std::optional<QString> path;
    std::optional<QString> url;
    std::optional<QString> contentType;

    bool operator==(const CompletionAttachment&) const = default;
};

// What the completion dialog hands back.
struct WorkorderCompletionInput final {
    QString note;
    QList<CompletionAttachment> attachments;
    bool attested = false;
    Timestamp performedAt;
    std::optional<QString> instructionText;
};

// Who completed the work, as signed in.
struct CompletionPerformer final {
    std::optional<QString> displayName;
    std::optional<QString> email;
    std::optional<QString> userId;
};

// The notes of the order's compliance entry, without blanks around them; none when blank or not found.
std::optional<QString> resolveComplianceInstructionText(const WorkOrder& order,
                                                        const PropertyWebsiteRecord* record);

// The name the completion entry gives for who did the work.
std::optional<QString> resolvePerformedByLabel(const CompletionPerformer& performer, const WorkOrder& order,
                                               const UserLookup& users);

// The session's user id, else the order's assignee id, else "auto_" and the company id.
QString resolveCommitCreatorId(const std::optional<QString>& userId, const WorkOrder& order);

// The text above a "Bilagor:" line, trimmed.
QString stripBilagorSection(const QString& text);

// The journal entry's text: who did and attested the work, the instruction, the closing sentence,
// the message and the attachment section.
QString workorderCompletionTranscript(const WorkOrder& order, const QList<CompletionAttachment>& attachments,
                                      const std::optional<QString>& attestedBy,
                                      const std::optional<QString>& instructionText, const QString& note,
                                      const std::optional<QString>& performer);

// Whether a compliance entry's "repeatable" value means that it recurs; true when unknown.
bool parseRepeatableValue(const nlohmann::ordered_json* value);

// The entry list with every entry of the order marked done by the completion entry `commitId`
// written at `commitDate`; none when no entry belongs to the order.
std::optional<nlohmann::ordered_json> entriesWithCompletion(const nlohmann::ordered_json& entries,
                                                            const WorkOrder& order,
                                                            const Timestamp& commitDate,
                                                            const QString& commitId,
                                                            const std::optional<QString>& performer);

} // namespace vemlok
