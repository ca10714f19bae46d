#pragma once

#include "core/providers/provider.h"

#include <memory>

namespace vemlok {

// Speech to text for the entry screen. Nothing calls it yet; it exists so that the entry view-model
// is made together with it.
class SpeechToTextService {
public:
    virtual ~SpeechToTextService() = default;
};

// On this platform no recogniser is available: it obtains none and starts nothing.
class SpeechToTextPluginService final : public SpeechToTextService {};

// Picks properties, dates and the like out of a spoken entry. Nothing calls it yet.
class EntityExtractionService {
public:
    virtual ~EntityExtractionService() = default;
};

// Holds nothing.
class SimpleSvEntityExtractionService final : public EntityExtractionService {};

extern const Provider<std::shared_ptr<SpeechToTextService>> speechToTextProvider;
extern const Provider<std::shared_ptr<EntityExtractionService>> entityExtractionProvider;

} // namespace vemlok
