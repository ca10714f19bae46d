#pragma once

#include "core/async/shared_task.h"
#include "core/network/http_headers.h"
#include "domain/entities/commit.h"
#include "presentation/features/commit_detail/commit_detail_rules.h"
#include "presentation/utils/attachment_loader.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_models.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vemlok {

template <typename T>
class BoundTask;

class InViewLoadQueue;
class ProviderContainer;
class WidgetRef;
class WrapRow;

// One journal entry with its property, performer, date, tags, attachment previews and text, and the
// buttons that share, add to the compliance centre, edit and delete it.
class CommitDetailView final : public QWidget {
public:
    CommitDetailView(ProviderContainer& container, Commit commit,
                     std::function<void(const Commit&)> onUpdated, std::function<void()> onDeleted,
                     QWidget* parent = nullptr);
    ~CommitDetailView() override;

    const Commit& commit() const { return m_commit; }
    // Shows another entry; the attachment caches are emptied only when it differs from the one shown.
    void setCommit(const Commit& commit);

    // The attachment's bytes, downloaded or read as `access` allows, once per attachment key while the
    // entry is shown (a refused read is not kept).
    Task<QByteArray> attachmentBytes(const TranscriptAttachment& attachment, LocalFileAccess access);
    // The first page of the PDF attachment as PNG, made once per attachment key; only an attachment with
    // an address is read for it.
    Task<QByteArray> pdfPreview(const TranscriptAttachment& attachment);

private:
    void render();
    void renderLabels();
    void renderButtons();
    QWidget* makeTile(const TranscriptAttachment& attachment);
    void clearAttachmentCaches();

    Task<void> shareCommit();
    BoundTask<void> addCommitToRegelcenter();
    BoundTask<void> editCommit();
    BoundTask<void> deleteCommit();

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    Commit m_commit;
    std::function<void(const Commit&)> m_onUpdated;
    std::function<void()> m_onDeleted;
    std::optional<HttpHeaders> m_headers;
    QHash<QString, SharedTask<QByteArray>> m_bytes;
    QHash<QString, SharedTask<QByteArray>> m_previews;
    QList<PropertyWebsiteRecord> m_inventory;
    QHash<QString, AuthUserRecord> m_users;
    QVBoxLayout* m_layout;
    // Previews load as their tiles come into view, a few at a time.
    InViewLoadQueue* m_loads;
    QWidget* m_content = nullptr;
    QLabel* m_property = nullptr;
    QLabel* m_performer = nullptr;
    WrapRow* m_buttons = nullptr;
};

} // namespace vemlok
