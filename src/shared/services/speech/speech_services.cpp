/*
 * Binds the two speech interfaces to their concrete services; readers receive the interface type,
 * so another implementation can be put in here without changing them.
 */
#include "shared/services/speech/speech_services.h"

namespace vemlok {

const Provider<std::shared_ptr<SpeechToTextService>>
    speechToTextProvider(QStringLiteral("speechToTextProvider"), [](Ref&) {
        return std::shared_ptr<SpeechToTextService>(std::make_shared<SpeechToTextPluginService>());
    });

const Provider<std::shared_ptr<EntityExtractionService>>
    entityExtractionProvider(QStringLiteral("entityExtractionProvider"), [](Ref&) {
        return std::shared_ptr<EntityExtractionService>(std::make_shared<SimpleSvEntityExtractionService>());
    });

} // namespace vemlok
