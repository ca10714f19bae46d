#pragma once

#include "core/providers/provider.h"
#include "core/providers/state_provider.h"
#include "domain/entities/transfer_request.h"
#include "shared/services/transfer/transfer_service.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace vemlok {

class ProviderContainer;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;

namespace transfer {
class MaskingEditor;
}

// The progress of the demonstration transfer; kept for the run, also when the screen is left.
extern const StateProvider<std::optional<TransferRequest>> transferRequestProvider;
extern const StateProvider<bool> transferVerifiedProvider;
extern const StateProvider<bool> transferDeliveredProvider;
extern const StateProvider<MaskedFields> maskedFieldsProvider;

// The service the demonstration works on: the run's service when it is the one in memory, else a
// service in memory of its own, so that its made-up ids never reach the backend.
extern const Provider<std::shared_ptr<TransferService>> transferDemoServiceProvider;

// "/transfer": walks one transfer of fixed demonstration ids through its cycle: create it with its
// bundle, sign it for both companies, choose fields to mask, deliver it, export the bundle.
class TransferScreen final : public QWidget {
    Q_OBJECT

public:
    explicit TransferScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~TransferScreen() override;

private:
    QWidget* makeCentre();
    void render();
    BoundTask<void> create();
    BoundTask<void> sign();
    BoundTask<void> deliver();
    BoundTask<void> exportBundle();

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    QWidget* m_refusal = nullptr;
    QWidget* m_centre = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_sign = nullptr;
    transfer::MaskingEditor* m_masking = nullptr;
    QPushButton* m_deliver = nullptr;
    QPushButton* m_export = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace vemlok
