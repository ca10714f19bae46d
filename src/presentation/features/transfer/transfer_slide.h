#pragma once

#include "domain/entities/transfer_request.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vemlok {

class ClockTimer;
class ProviderContainer;
class TextField;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// The bottom sheet in which a property changes company; completes when it closes.
Task<void> showTransferSlide(const QWidget* context);

// Both sides of a transfer: the receiving company asks for a property by its transfer code and
// waits until it has arrived; the owning company answers the requests that wait for it. While
// shown it polls the incoming requests every 5 seconds, and after a request the owner of the
// property, until it is the user's company.
class TransferSlide final : public QWidget {
    Q_OBJECT

public:
    explicit TransferSlide(ProviderContainer& container, QWidget* parent = nullptr);
    ~TransferSlide() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeRequestSection();
    QWidget* makeApproveSection();
    void showRecords(const QList<PropertyWebsiteRecord>& records, const QString& error);
    void renderRequestState();
    void renderIncoming();

    BoundTask<void> createRequest();
    BoundTask<void> respondToRequest(TransferRequest request, bool accept);
    void startIncomingPolling();
    BoundTask<void> refreshIncomingRequests();
    BoundTask<void> refreshOwnership();
    QString companyId() const;
    QString typedCode() const;

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    TextField* m_code = nullptr;
    QPushButton* m_requestButton = nullptr;
    QLabel* m_requestHint = nullptr;
    QWidget* m_recordCard = nullptr;
    QLabel* m_recordTitle = nullptr;
    QLabel* m_recordOwner = nullptr;
    QLabel* m_waitingLine = nullptr;
    QVBoxLayout* m_incomingTiles = nullptr;
    QLabel* m_noIncoming = nullptr;
    QLabel* m_approveError = nullptr;
    QLabel* m_inventoryError = nullptr;

    bool m_creating = false;
    std::optional<PropertyWebsiteRecord> m_heldRecord;
    bool m_waiting = false;
    std::unique_ptr<ClockTimer> m_ownershipTimer;
    // Counts the ownership look-ups started: an answer that comes after a later look-up's is stale.
    int m_ownershipLookups = 0;
    std::unique_ptr<ClockTimer> m_incomingTimer;
    QList<TransferRequest> m_incoming;
    // The last load of the incoming requests failed: no "none just now" beside the failure.
    bool m_incomingLoadFailed = false;
    QList<PropertyWebsiteRecord> m_records;
    std::optional<QString> m_answeringId;
};

} // namespace vemlok
