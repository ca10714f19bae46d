#pragma once

#include "core/providers/provider.h"

#include <QString>

#include <memory>
#include <optional>

namespace vemlok {

template <typename T>
class Task;

// Recognises the text of a picture or PDF file.
class OcrService {
public:
    virtual ~OcrService() = default;

    // The text of the file at a local path, or none.
    virtual Task<std::optional<QString>> extractText(QString path) = 0;
};

// Stands in until real recognition exists: a fixed text naming the file, for every file.
class StubOcrService final : public OcrService {
public:
    // "OCR stub text for <path>"; never fails.
    Task<std::optional<QString>> extractText(QString path) override;
};

// The text recognition of the run: the stub.
extern const Provider<std::shared_ptr<OcrService>> ocrServiceProvider;

} // namespace vemlok
