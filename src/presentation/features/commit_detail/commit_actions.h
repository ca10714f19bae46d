#pragma once

#include "presentation/features/commit_detail/commit_detail_rules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vemlok {

template <typename T>
class Task;
class ProviderContainer;
struct Commit;
struct FreeformNote;

// Whether the signed-in user may edit, delete or add the entry to the compliance centre: an admin
// always, anyone else only for an entry they created.
bool canModifyCommit(ProviderContainer& container, const Commit& commit);

// Asks "Ta bort commit" and deletes the entry when confirmed; true when it was deleted. A failed
// deletion reaches the caller.
Task<bool> confirmAndDeleteCommit(const Commit& commit, const QWidget* context, ProviderContainer& container);

// Edits the entry's title, tags, text and attachments in the dialog "Redigera commit"; the saved
// entry, or none when the dialog was cancelled or dismissed.
Task<std::optional<Commit>> showCommitEditDialog(const Commit& commit, const QWidget* context,
                                                 ProviderContainer& container);

// The rules of the actions, apart from their widgets.

// "Commit <id>", the component and action type, and the whole transcript, on three lines.
QString commitShareText(const Commit& commit);

// The id after the first "category:" tag that has one, trimmed; none without.
std::optional<QString> extractCommitCategoryId(const std::optional<QStringList>& tags);

// The compliance entry that "Lägg till i Zezavovazar" asks for.
FreeformNote commitComplianceNote(const Commit& commit);

// The tags of the edit dialog's text: the pieces between commas, trimmed, empty ones dropped; none for
// a blank text.
std::optional<QStringList> commitTagsFromText(const QString& text);

// An attachment in the edit dialog, and whether it was picked there (only those are uploaded).
struct EditedAttachment final {
    TranscriptAttachment attachment;
    bool pickedHere = false;
};

// The edit dialog's attachment for a file picked in it.
TranscriptAttachment pickedAttachment(const QString& path, const QString& fileName);

// The transcript text without a section the user typed into it, followed by the section of the list.
QString appendAttachmentsToTranscript(const QString& text, const QList<TranscriptAttachment>& attachments);

} // namespace vemlok
