/*
 * Holds the draft of an entry as one state value; the setters copy it, change one field and
 * publish the copy, so the other fields survive.
 */
#include "presentation/features/commit/commit_voice_view_model.h"

#include "data/repositories/repository_providers.h"
#include "shared/services/speech/speech_services.h"

namespace vemlok {

CommitVoiceViewModel::CommitVoiceViewModel()
    : StateNotifier<CommitVoiceState>(CommitVoiceState{}) {}

void CommitVoiceViewModel::setTranscript(const QString& text) {
    CommitVoiceState next = state();
    const QString trimmed = text.trimmed();
    // A blank text gives an empty list rather than a list with one empty part; " hej " gives the
    // single part "hej".
    next.transcriptParts = trimmed.isEmpty() ? QStringList() : QStringList{trimmed};
    setState(std::move(next));
}

void CommitVoiceViewModel::setProperty(const QString& propertyId) {
    CommitVoiceState next = state();
    next.propertyId = propertyId;
    setState(std::move(next));
}

void CommitVoiceViewModel::setUnit(const QString& unitId) {
    CommitVoiceState next = state();
    next.unitId = unitId;
    setState(std::move(next));
}

const StateNotifierProvider<CommitVoiceViewModel>
    commitVoiceViewModelProvider(QStringLiteral("commitVoiceViewModelProvider"), [](Ref& ref) {
        // These results are dropped; the reads only make sure the three services are requested
        // before the view-model is built.
        ref.read(speechToTextProvider);
        ref.read(entityExtractionProvider);
        ref.read(draftCommitRepositoryProvider);
        return std::make_shared<CommitVoiceViewModel>();
    });

} // namespace vemlok
