/*
 * Answers a text recognition request with a ready task and offers that implementation through a
 * provider typed as the interface.
 */
#include "shared/services/ocr/ocr_service.h"

#include "core/async/task.h"

namespace vemlok {

Task<std::optional<QString>> StubOcrService::extractText(QString path) {
    // The path is only appended; the file is not opened.
    return makeReadyTask(std::optional(QStringLiteral("OCR stub text for ") + path));
}

const Provider<std::shared_ptr<OcrService>>
    ocrServiceProvider(QStringLiteral("ocrServiceProvider"),
                       [](Ref&) { return std::shared_ptr<OcrService>(std::make_shared<StubOcrService>()); });

} // namespace vemlok
