#pragma once

#include "core/providers/provider.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace vemlok {

class ApiClient;
template <typename T>
class Task;

// The largest attachment the backend takes: 20 MiB.
inline constexpr qint64 maxCommitAttachmentBytes = 20 * 1024 * 1024;

// Where the backend keeps an uploaded attachment.
struct UploadedCommitAttachment final {
    QString displayName;
    // A path on the backend or an absolute address.
    QString urlPath;
    QString contentType;

    // Each of "fileName", "displayName", "urlPath" and "contentType" must be a text, null or absent
    // (anything else raises TypeError); missing texts become "" and "application/octet-stream".
    static UploadedCommitAttachment fromJson(const nlohmann::ordered_json& json);

    bool operator==(const UploadedCommitAttachment&) const = default;
};

// Uploads local files that a journal entry will refer to by their backend address.
class CommitAttachmentStore final {
public:
    explicit CommitAttachmentStore(std::shared_ptr<ApiClient> client);

    // Streams the file to the backend as it is sent, under the trimmed display name (else the path's
    // last segment). Fails with an Error whose message is the user's text for a
    // missing, unreadable or changing file and a file over 20 MiB (nothing is sent then), status 413
    // and an empty answer; other request failures pass on.
    Task<UploadedCommitAttachment> uploadAttachment(QString companyId, QString path, QString displayName);

private:
    std::shared_ptr<ApiClient> m_client;
};

// The name an attachment is uploaded under: the trimmed display name when not blank, else the last
// segment of the local path (either slash separates), else "attachment".
QString attachmentUploadName(const QString& path, const QString& displayName);

// Made once, with the backend client's default time-outs.
extern const Provider<std::shared_ptr<CommitAttachmentStore>> commitAttachmentStoreProvider;

} // namespace vemlok
