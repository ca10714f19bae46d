/*
 * Uploads one local file as an attachment of a company and returns what the server says about it.
 * The file is measured and checked against the size limit first, and only then described in a
 * multipart request that opens it when the body is needed. The opener compares the file with that
 * first measurement, so the limit holds for what is sent. Problems with the file, a refusal for
 * size and an empty answer become messages for the user; other request errors pass through
 * unchanged.
 */
#include "shared/services/commit/commit_attachment_store.h"

#include "core/async/task.h"
#include "core/error.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/media_type.h"
#include "shared/services/network/write_kinds.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

const QString octetStream = QStringLiteral("application/octet-stream");

// Counts a megabyte as 1024 * 1024 bytes and shows one decimal: 26214400 bytes read as "25.0".
QString tooLargeMessage(qint64 size) {
    return QStringLiteral("Bilagan ar for stor (%1 MB). Maxstorlek ar 20 MB.")
        .arg(QString::number(double(size) / (1024.0 * 1024.0), 'f', 1));
}

// The file opened to be streamed as it is sent, so that its size costs no memory. A file whose
// size is no longer the one measured, or that gives more than its size says, is not sent.
std::unique_ptr<QIODevice> openUnchangedFile(const QString& path, qint64 measuredSize) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Bilagan kunde inte läsas. Välj filen igen."));
    // A byte read at the measured end means that the file holds more than its reported size. The
    // last seek goes back to the start, without which sending would begin at the end.
    if (file->size() != measuredSize || !file->seek(measuredSize) || !file->read(1).isEmpty() ||
        !file->seek(0))
        throw Error(QStringLiteral("Bilagan ändrades medan den lästes. Försök igen."));
    return file;
}

} // namespace

UploadedCommitAttachment UploadedCommitAttachment::fromJson(const Json& json) {
    optionalString(json, "fileName"); // not kept, but its type is checked like the others
    return UploadedCommitAttachment{
        .displayName = optionalString(json, "displayName").value_or(QString()),
        .urlPath = optionalString(json, "urlPath").value_or(QString()),
        .contentType = optionalString(json, "contentType").value_or(octetStream),
    };
}

// A display name that is not blank wins. Otherwise "C:\files\plan.pdf" gives "plan.pdf", whichever
// separator is used, and a path of separators alone gives "attachment".
QString attachmentUploadName(const QString& path, const QString& displayName) {
    if (const QString trimmed = displayName.trimmed(); !trimmed.isEmpty())
        return trimmed;
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList segments = normalized.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QStringLiteral("attachment") : segments.last();
}

CommitAttachmentStore::CommitAttachmentStore(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

Task<UploadedCommitAttachment> CommitAttachmentStore::uploadAttachment(QString companyId, QString path,
                                                                       QString displayName) {
    const WritePath writes(m_client);
    const QFileInfo file(path); // follows links
    if (!file.exists() || !file.isFile())
        throw Error(QStringLiteral("Bilagan kunde inte hittas. Välj filen igen."));
    // A file of exactly the limit is accepted.
    if (file.size() > maxCommitAttachmentBytes)
        throw Error(tooLargeMessage(file.size()));

    const QString fileName = attachmentUploadName(path, displayName);
    // The opener holds its own copies of the path and the size checked above. The media type
    // follows the upload name, so a display name decides it even when the file on disk has another
    // ending.
    ApiRequest request{.path = QStringLiteral("/api/zevivov/attachments/upload"),
                       .body = MultipartBody{
                           {.name = "companyId", .data = companyId.toUtf8()},
                           {.name = "file",
                            .fileName = fileName,
                            .contentType = mediaTypeOfFileName(fileName),
                            .openBody = [source = file.absoluteFilePath(),
                                         size = file.size()] { return openUnchangedFile(source, size); }},
                       }};
    std::optional<ApiResponse> response;
    try {
        auto sending = writes.send(writeKinds::entryAttachmentUpload, std::move(request));
        response = co_await std::move(sending);
    } catch (const ApiError& error) {
        // HTTP 413 means that the server found the body too large, which can happen although the
        // file passed the limit above.
        if (error.statusCode() == 413)
            throw Error(QStringLiteral(
                "Bilagan ar for stor for servern. Prova en mindre fil eller en komprimerad bild."));
        throw;
    }
    if (response->data.is_null())
        throw Error(QStringLiteral("Bilageuppladdning returnerade inget svar."));
    co_return UploadedCommitAttachment::fromJson(response->data);
}

const Provider<std::shared_ptr<CommitAttachmentStore>> commitAttachmentStoreProvider(
    QStringLiteral("commitAttachmentStoreProvider"), [](Ref& ref) -> std::shared_ptr<CommitAttachmentStore> {
        return std::make_shared<CommitAttachmentStore>(createCommitApiClient(ref));
    });

} // namespace vemlok
