/*
 * Keeps uploaded files in memory and serves them again under the path given at upload. An upload
 * passes the access guard, is read from its multipart parts and stored by AttachmentsState, whose
 * record supplies the reply. A download finds the record by the id in its path. The state locks
 * itself and returns copies, so handlers can work on them without holding the lock.
 */
#include "fake_backend/attachments_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/request_parts.h"
#include "fake_backend/route_access.h"
#include "fake_backend/route_replies.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

// Shared by the stored urlPath and the download route, so that the paths handed out match the
// route that serves them.
const QString filesPath = QStringLiteral("/api/zevivov/attachments/files/");

Reply upload(FakeBackend& backend, const ReceivedRequest& request) {
    const RequestPart* company = partNamed(request, QStringLiteral("companyId"));
    const RequestPart* file = partNamed(request, QStringLiteral("file"));
    if (!company || !file)
        return failure(400, "companyId and file are required");
    const QString contentType =
        file->contentType.isEmpty() ? QStringLiteral("application/octet-stream") : file->contentType;
    // The reply is built from the kept record rather than the request part, since keep may replace
    // an empty file name.
    const KeptAttachment kept = backend.state<AttachmentsState>().keep(
        QString::fromUtf8(company->content), file->fileName, contentType, file->content);
    return Reply::json(Json{{"fileName", kept.fileName.toStdString()},
                            {"displayName", kept.fileName.toStdString()},
                            {"urlPath", kept.urlPath.toStdString()},
                            {"contentType", kept.contentType.toStdString()}},
                       201);
}

Reply download(FakeBackend& backend, const ReceivedRequest& request) {
    const auto kept = backend.state<AttachmentsState>().find(request.pathParams.value(QStringLiteral("id")));
    // The name must fit the id as well: a known id with another file's name is answered like an
    // unknown one.
    if (!kept || kept->fileName != request.pathParams.value(QStringLiteral("name")))
        return failure(404, "No such attachment");
    return Reply::raw(kept->content, kept->contentType.toUtf8());
}

// Tells the guard which company a download concerns, taken from the stored file because the path
// names only an id and a file name. An unknown id, or a file kept without a company, gives an
// empty target.
TargetOf keptFileCompany(FakeBackend& backend) {
    return [&backend](const ReceivedRequest& request) {
        const auto kept =
            backend.state<AttachmentsState>().find(request.pathParams.value(QStringLiteral("id")));
        return kept && !kept->companyId.isEmpty() ? AccessTarget{.companyId = kept->companyId}
                                                  : AccessTarget{};
    };
}

} // namespace

KeptAttachment AttachmentsState::keep(const QString& companyId, const QString& fileName,
                                      const QString& contentType, const QByteArray& content) {
    std::lock_guard lock(m_mutex);
    const QString id = QString::number(++m_lastId);
    const QString name = fileName.isEmpty() ? QStringLiteral("attachment") : fileName;
    // Only urlPath holds the encoded name. With id 3, "plan 1.pdf" gives
    // "/api/zevivov/attachments/files/3/plan%201.pdf", and a slash in a name becomes %2F, so the
    // name stays one path segment.
    KeptAttachment kept{.id = id,
                        .companyId = companyId,
                        .fileName = name,
                        .contentType = contentType,
                        .content = content,
                        .urlPath = filesPath + id + QLatin1Char('/') +
                                   QString::fromLatin1(QUrl::toPercentEncoding(name))};
    m_files.append(kept);
    return kept;
}

std::optional<KeptAttachment> AttachmentsState::find(const QString& id) const {
    std::lock_guard lock(m_mutex);
    for (const KeptAttachment& file : m_files)
        if (file.id == id)
            return file;
    return std::nullopt;
}

QList<KeptAttachment> AttachmentsState::all() const {
    std::lock_guard lock(m_mutex);
    return m_files;
}

void AttachmentsState::clear() {
    std::lock_guard lock(m_mutex);
    // m_lastId keeps counting, so a path handed out before clearing never leads to a file uploaded
    // afterwards.
    m_files.clear();
}

void installAttachmentsRoutes(FakeBackend& backend) {
    // Files come with entries, completed orders and documents.
    backend.route("POST", "/api/zevivov/attachments/upload",
                  guarded(backend,
                          anyOf({QStringLiteral("commit.create"), QStringLiteral("workorder.update"),
                                 QStringLiteral("document.upload")}),
                          companyInPart(),
                          [&backend](const ReceivedRequest& r) { return upload(backend, r); }));
    backend.route("GET", filesPath + QStringLiteral(":id/:name"),
                  guarded(backend, reading(), keptFileCompany(backend),
                          [&backend](const ReceivedRequest& r) { return download(backend, r); }));
}

} // namespace vemlok::test
