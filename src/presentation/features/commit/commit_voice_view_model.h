#pragma once

#include "core/providers/state_notifier.h"
#include "core/providers/state_notifier_provider.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

// The entry being written: its text, property and unit, kept while the entry screen is closed.
struct CommitVoiceState final {
    // The entry text in parts, read joined by one blank.
    QStringList transcriptParts;
    std::optional<QString> propertyId;
    std::optional<QString> unitId;

    QString transcript() const { return transcriptParts.join(QLatin1Char(' ')); }
    bool operator==(const CommitVoiceState&) const = default;
};

class CommitVoiceViewModel final : public StateNotifier<CommitVoiceState> {
public:
    CommitVoiceViewModel();

    // The trimmed text as the only part; a blank text leaves no part.
    void setTranscript(const QString& text);
    // Stored as given: an empty text stays an empty text.
    void setProperty(const QString& propertyId);
    void setUnit(const QString& unitId);
};

// Kept for the whole run. Made together with the speech, entity-extraction and draft services,
// which the view-model itself does not use.
extern const StateNotifierProvider<CommitVoiceViewModel> commitVoiceViewModelProvider;

} // namespace vemlok
