#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace vemlok::test {

class FakeBackend;

// One file the fake backend keeps from an attachment upload.
struct KeptAttachment {
    QString id;
    QString companyId;
    QString fileName;
    QString contentType;
    QByteArray content;
    // Where it can be fetched again: "/api/zevivov/attachments/files/<id>/<file name, encoded>".
    QString urlPath;
};

// The uploaded attachments, in the order they arrived. It guards itself: route handlers use it on the
// server's threads while a test seeds or reads it. Reached with FakeBackend::state<AttachmentsState>().
class AttachmentsState final {
public:
    // Keeps the file under a new id and gives it as kept.
    KeptAttachment keep(const QString& companyId, const QString& fileName, const QString& contentType,
                        const QByteArray& content);
    std::optional<KeptAttachment> find(const QString& id) const;
    QList<KeptAttachment> all() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<KeptAttachment> m_files;
    int m_lastId = 0;
};

// POST /api/zevivov/attachments/upload (multipart: a "companyId" field and a "file" part, else 400;
// answers fileName, displayName, urlPath and contentType) and GET
// /api/zevivov/attachments/files/:id/:name (the kept bytes with their media type, or 404).
void installAttachmentsRoutes(FakeBackend& backend);

} // namespace vemlok::test
