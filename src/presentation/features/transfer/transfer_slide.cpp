/*
 * Builds the transfer sheet and runs both sides of a property transfer: the receiver asks for a
 * property by its code, and the owner approves or refuses. A sheet shows either the slide or a
 * refusal, depending on the access context. The slide's handlers start coroutines that call the
 * transfer and inventory services, store the outcome in members and then redraw from those
 * members. Two five-second timers keep it current, one for the incoming requests and one for the
 * owner of a requested property. An approved transfer also moves the locally kept data to the
 * receiving company.
 */
#include "presentation/features/transfer/transfer_slide.h"

#include "core/async/bound_task.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "data/repositories/cached_commit_repository.h"
#include "data/repositories/local_commit_repository.h"
#include "data/repositories/local_work_order_repository.h"
#include "data/repositories/repository_providers.h"
#include "presentation/features/commit/latest_commits_provider.h"
#include "presentation/features/transfer/transfer_rules.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/draggable_sheet.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_transfer_code.h"
#include "shared/services/transfer/transfer_service.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace vemlok {

using namespace std::chrono_literals;

namespace transfer {

// The label starts hidden and takes no room until showError gives it a text. The colour is read
// once from the light scheme, so a label that already exists does not follow a later theme change.
QLabel* makeErrorText(ProviderContainer& container, TextStyle style) {
    QLabel* label = makeTextLabel(QString(), style);
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(container.read(appThemeProvider).light.scheme.error.name()));
    label->hide();
    return label;
}

// An empty text hides the label, so callers clear an error by passing QString().
void showError(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// A bordered box with a house icon beside a title and a line under it; the actions go right.
QFrame* makeRecordBox(QLabel* title, QLabel* line, QLayout* actions = nullptr) {
    // The box ends up as the parent of both labels and of the widgets in the actions layout,
    // because their layouts hang under the box's own. Deleting the box therefore deletes them too,
    // which renderIncoming relies on when it clears its tiles.
    auto* box = new QFrame;
    box->setProperty("card", true);
    auto* icon = plainLabel();
    icon->setPixmap(materialIcon(QStringLiteral("home_work"), QColor(0x55, 0x55, 0x55)).pixmap(28, 28));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title->setFont(textStyleFont(TextStyle::titleSmall));
    texts->addWidget(title);
    texts->addWidget(line);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    if (actions)
        layout->addLayout(actions);
    return box;
}

// Who may not transfer sees why, and a button that closes the sheet.
QWidget* makeRefusal(const OverlayRoute<void>& route) {
    auto* refusal = new QWidget;
    refusal->setObjectName(QStringLiteral("transferRefusal"));
    auto* layout = new QVBoxLayout(refusal);
    layout->setContentsMargins(20, 20, 20, 32);
    layout->setSpacing(0);
    layout->addWidget(makeTextLabel(QStringLiteral("Överföring är inte tillgängligt"), TextStyle::titleLarge,
                                    QFont::ExtraBold));
    layout->addSpacing(8);
    layout->addWidget(makeTextLabel(
        QStringLiteral("Ditt konto saknar behörighet för att överföra fastigheter."), TextStyle::bodyMedium));
    layout->addSpacing(16);
    QPushButton* close = makeButton(ButtonKind::filled, QStringLiteral("Stäng"));
    close->setObjectName(QStringLiteral("transferRefusalClose"));
    // The route is captured by value because the click comes long after this function, and its
    // reference parameter, are gone.
    QObject::connect(close, &QPushButton::clicked, refusal, [route] { route.pop(); });
    layout->addWidget(close, 0, Qt::AlignRight);
    return refusal;
}

// The sheet's content, which follows the access context while the sheet is open.
class TransferSheet final : public QWidget {
public:
    // The listener fires at once, so showContent already runs inside this constructor. It needs
    // m_layout, which the initializer list has set by then. The context pointer is dereferenced
    // unchecked, so the provider must not deliver null.
    TransferSheet(ProviderContainer& container, OverlayRoute<void> route)
        : m_container(container)
        , m_route(std::move(route))
        , m_ref(container, this)
        , m_layout(new QVBoxLayout(this)) {
        setObjectName(QStringLiteral("transferSheet"));
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_ref.listen(
            rbacProvider,
            [this](const RbacContextPtr& context) { showContent(canTransferWithFullAccess(*context)); },
            {.fireImmediately = true});
    }

private:
    void showContent(bool fullAccess) {
        // Access updates that leave the right unchanged must not rebuild the content, since that
        // would throw away a typed code and a held record. The test on m_content is needed for the
        // first call: m_fullAccess starts as false, so an account without access would otherwise
        // match it and get an empty sheet.
        if (m_content && m_fullAccess == fullAccess)
            return;
        m_fullAccess = fullAccess;
        // Deleting the old widget also takes it out of the layout, and on the first call the
        // pointer is null, which delete accepts.
        delete m_content;
        if (fullAccess) {
            auto* inset = new QWidget;
            auto* layout = new QVBoxLayout(inset);
            layout->setContentsMargins(20, 20, 20, 32);
            layout->addWidget(new TransferSlide(m_container));
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The inset must already have its layout here. The call also hands the inset to the
            // scroll area and turns its background filling on, so the line that turns filling off
            // has to come after it.
            scroll->setWidget(inset);
            scroll->viewport()->setAutoFillBackground(false);
            inset->setAutoFillBackground(false);
            m_content = new DraggableSheet(scroll, {.initial = 0.85, .minimum = 0.5, .maximum = 0.95});
        } else {
            m_content = makeRefusal(m_route);
        }
        m_layout->addWidget(m_content);
    }

    ProviderContainer& m_container;
    OverlayRoute<void> m_route;
    WidgetRef m_ref;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    bool m_fullAccess = false;
};

// Moves what is kept locally of a property that went to another company: out of the giving
// company's cache, and the local work orders and entries to the receiving company. A step that
// fails leaves the others to run; afterwards the lists that show them reload.
Task<void> handOverLocalData(ProviderContainer& container, QString propertyId, QString fromCompanyId,
                             QString toCompanyId) {
    // The ids are taken by value and so live in the coroutine through its waits. The container is
    // only a reference and must outlive the task.
    const UniqueId property(propertyId);
    const UniqueId receiver(toCompanyId);
    try {
        auto removed =
            container.read(propertyInventoryStoreProvider)->removeFromCache(fromCompanyId, propertyId);
        co_await std::move(removed);
    } catch (const std::exception&) {
    }
    try {
        const auto workOrders =
            std::dynamic_pointer_cast<LocalWorkOrderRepository>(container.read(workOrderRepositoryProvider));
        // The cast gives null when the run uses another kind of work order repository; then there
        // is nothing local to reassign and the step is skipped.
        if (workOrders) {
            auto moved = workOrders->reassignPropertyCompany(property, receiver);
            co_await std::move(moved);
        }
    } catch (const std::exception&) {
    }
    try {
        const auto entries = container.read(commitRepositoryProvider);
        // The entries may sit behind the caching repository or directly in the local one, and each
        // has its own reassign method. With any other repository neither branch runs.
        if (const auto cached = std::dynamic_pointer_cast<CachedCommitRepository>(entries)) {
            auto moved = cached->reassignPropertyCompany(property, receiver);
            co_await std::move(moved);
        } else if (const auto local = std::dynamic_pointer_cast<LocalCommitRepository>(entries)) {
            auto moved = local->reassignPropertyCompany(property, receiver);
            co_await std::move(moved);
        }
    } catch (const std::exception&) {
    }
    // The invalidations come after the three steps, so that a reload reads the data as it stands
    // after the move. They also run when a step failed, since another step may have changed
    // something.
    container.invalidate(workordersProvider);
    container.invalidate(latestZevivovProvider);
    container.invalidate(propertyInventoryProvider);
}

// Finds the property of the code (the held one when it has that code) and, when another company
// owns it, asks that company for it; the property found, or none.
Task<std::optional<PropertyWebsiteRecord>> requestTransfer(ProviderContainer& container, QString code,
                                                           std::optional<PropertyWebsiteRecord> held,
                                                           QString userCompany) {
    std::optional<PropertyWebsiteRecord> property;
    // A held record with the same code saves the lookup, but a request is still created below if
    // another company owns it. With a different code the held record is ignored and the store is
    // asked.
    if (held && propertyTransferCode(*held) == code) {
        property = std::move(held);
    } else {
        auto lookup = container.read(propertyInventoryStoreProvider)->findByTransferCode(code);
        property = co_await std::move(lookup);
    }
    // The fingerprint serves as the property's id in the request. If company A owns the property
    // and the user belongs to B, the request goes from A to B. If B owns it already, nothing is
    // created and the record is returned as it is, so the caller tells the cases apart by
    // comparing companyId.
    if (property && property->companyId != userCompany) {
        auto created = container.read(transferServiceProvider)
                           ->createTransfer(UniqueId(property->fingerprint), UniqueId(property->companyId),
                                            UniqueId(userCompany));
        co_await std::move(created);
    }
    co_return property;
}

// Answers the request; an approval that the backend carried out hands the property's local data over.
Task<void> answerTransfer(ProviderContainer& container, TransferRequest request, bool accept) {
    auto answering = container.read(transferServiceProvider)->respond(request, accept);
    const TransferRequest answer = co_await std::move(answering);
    // A refusal ends here whatever status came back, because no data changes hands.
    if (!accept)
        co_return;
    // Only a delivered status proves that the property has moved. With any other status the throw
    // comes before handOverLocalData, so the giving company keeps its local data and the caller
    // shows the status as an error.
    if (answer.status != TransferStatus::delivered)
        throw Error(QStringLiteral("Servern kunde inte slutföra överföringen (status: %1).")
                        .arg(enumName(answer.status)));
    auto handedOver = handOverLocalData(container, request.propertyId.value(), request.fromCompanyId.value(),
                                        request.toCompanyId.value());
    co_await std::move(handedOver);
}

} // namespace transfer

// The task waits for the sheet's own task, so a caller that awaits it continues after that has
// finished. The builder's reference refers to the container itself, not to a local of this
// coroutine, and so stays valid as long as the container does.
Task<void> showTransferSlide(const QWidget* context) {
    ProviderContainer& container = ProviderScope::containerOf(context);
    AppBottomSheetOptions<void> options{.builder = [&container](const OverlayRoute<void>& route) -> QWidget* {
                                            return new transfer::TransferSheet(container, route);
                                        },
                                        .showDragHandle = true,
                                        .isScrollControlled = true};
    auto shown = showAppModalBottomSheet<void>(context, std::move(options));
    co_await std::move(shown);
}

// The order matters: both sections and the inventory error label must exist before the first
// render calls and before the listener, which fires at once and reaches them through showRecords.
TransferSlide::TransferSlide(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this)) {
    setObjectName(QStringLiteral("transferSlide"));
    auto* card = makeCard();
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(
        makeTextLabel(QStringLiteral("Överför fastigheter"), TextStyle::titleLarge, QFont::ExtraBold));
    layout->addWidget(makeTextLabel(
        QStringLiteral("Mottagaren anger fastighetskoden och trycker Begär. Ägaren godkänner med ett klick."),
        TextStyle::bodyMedium));
    layout->addSpacing(8);
    layout->addWidget(makeRequestSection());
    layout->addSpacing(8);
    layout->addWidget(makeApproveSection());
    m_inventoryError = transfer::makeErrorText(container, TextStyle::bodySmall);
    m_inventoryError->setObjectName(QStringLiteral("transferInventoryError"));
    layout->addWidget(m_inventoryError);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    outer->addStretch();

    renderRequestState();
    renderIncoming();
    m_ref->listen(propertyInventoryProvider,
                  [this](const AsyncValue<QList<PropertyWebsiteRecord>>& inventory) {
                      QString error;
                      if (inventory.hasError()) {
                          try {
                              std::rethrow_exception(inventory.error());
                          } catch (const std::exception& e) {
                              error = QStringLiteral("Kunde inte ladda ditt bestånd: ") + failureText(e);
                          }
                      }
                      // An error wins over a value that may still be present: the records are then
                      // emptied and the error text shown. While the first load is running there is
                      // neither, so the list is empty and the error label stays hidden.
                      const bool usable = inventory.hasValue() && !inventory.hasError();
                      showRecords(usable ? inventory.value() : QList<PropertyWebsiteRecord>(), error);
                  },
                  {.fireImmediately = true});
    // The incoming requests load once the slide is on screen.
    QMetaObject::invokeMethod(
        this, [this] { startIncomingPolling(); }, Qt::QueuedConnection);
}

TransferSlide::~TransferSlide() = default;

// Creates the widgets that renderRequestState later switches between: the hint while no record is
// held, the record card and the waiting line once one is. It must run before that method.
QWidget* TransferSlide::makeRequestSection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("transferRequestSection"));
    m_code = new TextField(QStringLiteral("Fastighetskod"));
    m_code->setObjectName(QStringLiteral("transferCodeField"));
    QLineEdit* edit = m_code->lineEdit();
    edit->setObjectName(QStringLiteral("transferCode"));
    edit->setInputMethodHints(Qt::ImhUppercaseOnly);
    // textEdited reports only the user's edits, so the setText below does not call this handler
    // again. setText moves the cursor to the end, hence the restore: typing k into 9D3 after the 9
    // gives 9kD3 with the cursor at 2, and it is still at 2 after the change to 9KD3.
    connect(edit, &QLineEdit::textEdited, this, [edit](const QString& text) {
        const int cursor = edit->cursorPosition();
        if (text != text.toUpper()) {
            edit->setText(text.toUpper());
            edit->setCursorPosition(cursor);
        }
    });
    // The example shows while the label sits on the border, not under it.
    edit->installEventFilter(this);

    m_requestButton = makeButton(ButtonKind::filled, QStringLiteral("Begär"));
    m_requestButton->setObjectName(QStringLiteral("transferRequestButton"));
    m_requestButton->setIcon(materialIcon(QStringLiteral("send"), Qt::white));
    connect(m_requestButton, &QPushButton::clicked, this, [this] { createRequest().detach(); });
    // Enter goes through the button's click, which does nothing while the button is disabled. A
    // request that is under way thus blocks the keyboard as well as the mouse.
    connect(edit, &QLineEdit::returnPressed, m_requestButton, &QPushButton::click);

    m_requestHint =
        makeTextLabel(QStringLiteral("Fyll i koden och tryck “Begär”. Ägaren får begäran direkt i sin app."),
                      TextStyle::bodySmall);
    m_requestHint->setObjectName(QStringLiteral("transferRequestHint"));
    m_recordTitle = plainLabel();
    m_recordTitle->setObjectName(QStringLiteral("transferRecordTitle"));
    m_recordOwner = makeTextLabel(QString(), TextStyle::bodySmall);
    m_recordOwner->setObjectName(QStringLiteral("transferRecordOwner"));
    m_recordCard = transfer::makeRecordBox(m_recordTitle, m_recordOwner);
    m_recordCard->setObjectName(QStringLiteral("transferRecordCard"));
    m_waitingLine = makeTextLabel(QString(), TextStyle::bodySmall);
    m_waitingLine->setObjectName(QStringLiteral("transferWaitingLine"));

    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        makeTextLabel(QStringLiteral("Begär fastighet"), TextStyle::titleMedium, QFont::ExtraBold));
    layout->addWidget(m_code);
    layout->addWidget(m_requestButton, 0, Qt::AlignRight);
    layout->addWidget(m_requestHint);
    layout->addWidget(m_recordCard);
    layout->addWidget(m_waitingLine);
    return section;
}

// m_incomingTiles stays empty here; renderIncoming fills it and decides whether the empty-list
// line shows. m_approveError serves both a failed answer and a failed loading of the list, so the
// later of the two replaces the earlier text.
QWidget* TransferSlide::makeApproveSection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("transferApproveSection"));
    m_incomingTiles = new QVBoxLayout;
    m_incomingTiles->setSpacing(8);
    m_noIncoming = makeTextLabel(QStringLiteral("Inga begäranden just nu. Listan uppdateras automatiskt."),
                                 TextStyle::bodySmall);
    m_noIncoming->setObjectName(QStringLiteral("transferNoIncoming"));
    m_approveError = transfer::makeErrorText(m_container, TextStyle::bodySmall);
    m_approveError->setObjectName(QStringLiteral("transferApproveError"));

    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        makeTextLabel(QStringLiteral("Godkänn och överför"), TextStyle::titleMedium, QFont::ExtraBold));
    layout->addLayout(m_incomingTiles);
    layout->addWidget(m_noIncoming);
    layout->addWidget(m_approveError);
    layout->addWidget(makeTextLabel(
        QStringLiteral("När du godkänner flyttas fastigheten från ditt konto till mottagarens konto och all "
                       "data (commits, arbetsorder, bilagor, Zezavovazar) följer med."),
        TextStyle::bodySmall));
    return section;
}

// The base class gets the event afterwards, so the field still handles its focus change as usual.
// Only the field from makeRequestSection has this filter installed, and m_code is set before that
// happens.
bool TransferSlide::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_code->lineEdit() &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_code->lineEdit()->setPlaceholderText(
            event->type() == QEvent::FocusIn ? QStringLiteral("Exempel: 9KD3XQ") : QString());
    return QWidget::eventFilter(watched, event);
}

// The tiles are redrawn because their titles are worked out from these records as well as from the
// requests.
void TransferSlide::showRecords(const QList<PropertyWebsiteRecord>& records, const QString& error) {
    m_records = records;
    transfer::showError(m_inventoryError, error);
    renderIncoming();
}

// Draws the request half from m_creating, m_heldRecord and m_waiting, so it has to be called after
// any of them changes. m_waiting counts only while a record is held: true shows that the owner has
// yet to approve, false that the transfer is done.
void TransferSlide::renderRequestState() {
    m_requestButton->setEnabled(!m_creating);
    m_requestHint->setVisible(!m_heldRecord);
    m_recordCard->setVisible(m_heldRecord.has_value());
    m_waitingLine->setVisible(m_heldRecord.has_value());
    if (!m_heldRecord)
        return;
    m_recordTitle->setText(transferRecordTitle(*m_heldRecord));
    m_recordOwner->setText(QStringLiteral("Ägare: ") + m_heldRecord->companyId);
    m_waitingLine->setText(
        m_waiting ? QStringLiteral("Begäran skickad. Väntar på ägarens godkännande… (uppdateras automatiskt)")
                  : QStringLiteral("Klar."));
}

void TransferSlide::renderIncoming() {
    // takeAt removes an item from the layout but leaves its widget alive, so both are deleted. The
    // loop ends when the layout is empty and takeAt returns null.
    while (QLayoutItem* item = m_incomingTiles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TransferRequest& request : m_incoming) {
        auto* title = plainLabel(transferRequestTitle(request, m_records));
        auto* asker =
            makeTextLabel(QStringLiteral("Begärd av: ") + request.toCompanyId.value(), TextStyle::bodySmall);
        QPushButton* refuse = makeButton(ButtonKind::text, QStringLiteral("Neka"));
        refuse->setObjectName(QStringLiteral("refuseTransfer"));
        QPushButton* approve = makeButton(ButtonKind::filled, QStringLiteral("Godkänn"));
        approve->setObjectName(QStringLiteral("approveTransfer"));
        // An unset m_answeringId equals no id, so without an answer under way no tile shows
        // progress. While one is, its tile shows the circle for either answer and the buttons of
        // all tiles are disabled, which keeps it to one answer at a time.
        const bool answering = m_answeringId == request.id.value();
        if (answering) {
            // The progress stands where the icon stood.
            auto* progress = new ProgressCircle(16, 2, approve);
            progress->setObjectName(QStringLiteral("approveProgress"));
            auto* inside = new QHBoxLayout(approve);
            inside->setContentsMargins(14, 0, 0, 0);
            inside->addWidget(progress, 0, Qt::AlignVCenter);
            inside->addStretch();
        } else {
            approve->setIcon(materialIcon(QStringLiteral("verified"), Qt::white));
        }
        refuse->setEnabled(!m_answeringId);
        approve->setEnabled(!m_answeringId);
        // The handlers hold their own copy of the request, because a refresh replaces m_incoming
        // as a whole.
        connect(refuse, &QPushButton::clicked, this,
                [this, request] { respondToRequest(request, false).detach(); });
        connect(approve, &QPushButton::clicked, this,
                [this, request] { respondToRequest(request, true).detach(); });
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addWidget(refuse);
        actions->addWidget(approve);
        QFrame* tile = transfer::makeRecordBox(title, asker, actions);
        tile->setObjectName(QStringLiteral("incomingTransfer"));
        tile->setProperty("transferId", request.id.value());
        m_incomingTiles->addWidget(tile);
    }
    // After a failed load an empty list does not mean that there are no requests, so the line
    // stays hidden and the error label speaks instead.
    m_noIncoming->setVisible(m_incoming.isEmpty() && !m_incomingLoadFailed);
}

// Read afresh at each call, so a change of company in the access context takes effect at the next
// request or refresh.
QString TransferSlide::companyId() const {
    return m_container.read(rbacProvider)->companyId;
}

// Normalises what the field holds, so that spaces around a pasted code do not count towards its
// length or disturb the comparison with a property's code: " 9kd3xq " becomes "9KD3XQ".
QString TransferSlide::typedCode() const {
    return m_code->text().trimmed().toUpper();
}

BoundTask<void> TransferSlide::createRequest() {
    // Static storage lets the failure handler below use the text without capturing anything from
    // the slide.
    static const QString failureLead = QStringLiteral("Kunde inte skicka begäran: ");
    const QString code = typedCode();
    // The length is checked after trimming: "9KD" has three characters and stops here with an
    // error, while "9KD3" goes on to the lookup.
    if (code.size() < 4) {
        m_code->setErrorText(QStringLiteral("Ange minst fyra tecken."));
        co_return;
    }
    if (m_creating)
        co_return;
    // Set before the first wait, so that a second press during the request returns above instead
    // of sending another one.
    m_creating = true;
    m_code->setErrorText(QString());
    renderRequestState();
    // Kept in a local so that the request and the ownership check after the wait use the same
    // company, even if the access context changes in between.
    const QString userCompany = companyId();
    try {
        auto requesting = outlivingWork<std::optional<PropertyWebsiteRecord>>(
            this, transfer::requestTransfer(m_container, code, m_heldRecord, userCompany),
            [](const std::exception_ptr& failure) { return failureLead + failureText(failure); });
        std::optional<PropertyWebsiteRecord> property = co_await std::move(requesting);
        if (!property) {
            m_code->setErrorText(QStringLiteral("Ingen fastighet hittades med den koden."));
        } else if (property->companyId == userCompany) {
            m_code->setErrorText(QStringLiteral("Du äger redan denna fastighet."));
        } else {
            // Another company owns the property, so a request has been created. The record is held
            // and its owner is looked up every five seconds; the assignment replaces the timer of
            // an earlier request, so that only one is kept.
            m_heldRecord = std::move(property);
            m_waiting = true;
            m_ownershipTimer = Clock::current().periodic(5s, [this] { refreshOwnership().detach(); });
            showSnackBar(this, QStringLiteral("Begäran skickad till ägaren. Väntar på godkännande."));
        }
    } catch (const std::exception& error) {
        m_code->setErrorText(failureLead + failureText(error));
    }
    // Reached after success and after a caught failure alike; without it the button would stay
    // disabled.
    m_creating = false;
    renderRequestState();
}

// The request is taken by value because renderIncoming deletes the tile whose click handler
// supplied it. m_answeringId is both the lock against a second answer and the mark for the tile
// that shows progress, so it is set before the redraw and before the first wait.
BoundTask<void> TransferSlide::respondToRequest(TransferRequest request, bool accept) {
    static const QString failureLead = QStringLiteral("Kunde inte svara på begäran: ");
    if (m_answeringId)
        co_return;
    m_answeringId = request.id.value();
    transfer::showError(m_approveError, QString());
    renderIncoming();
    try {
        auto answering = outlivingWork<void>(
            this, transfer::answerTransfer(m_container, request, accept),
            [](const std::exception_ptr& failure) { return failureLead + failureText(failure); });
        co_await std::move(answering);
        // The list is refreshed while m_answeringId is still set, so the redrawn buttons stay
        // disabled until the end. The refresh catches its own exceptions: a failed listing shows
        // its own error but does not make a completed answer look failed.
        auto refreshed = refreshIncomingRequests();
        co_await std::move(refreshed);
        showSnackBar(this, accept ? QStringLiteral("Överföringen är genomförd.")
                                  : QStringLiteral("Begäran nekad."));
    } catch (const std::exception& error) {
        transfer::showError(m_approveError, failureLead + failureText(error));
    }
    // Must come before the redraw, which reads it to enable the buttons again.
    m_answeringId.reset();
    renderIncoming();
}

// Fetches at once and then every five seconds, since the timer alone would leave the list empty
// for the first interval.
void TransferSlide::startIncomingPolling() {
    m_incomingTimer.reset();
    refreshIncomingRequests().detach();
    m_incomingTimer = Clock::current().periodic(5s, [this] { refreshIncomingRequests().detach(); });
}

// Without a company nothing is fetched and the list stays as it is. A failed fetch also keeps the
// tiles of the last good one and shows the error beneath them; the timer goes on, so a later tick
// tries again.
BoundTask<void> TransferSlide::refreshIncomingRequests() {
    const QString company = companyId();
    if (company.isEmpty())
        co_return;
    try {
        auto listing = m_container.read(transferServiceProvider)->listForCompany(UniqueId(company));
        const QList<TransferRequest> requests = co_await std::move(listing);
        m_incoming = answerableRequests(requests, company);
        // The flag is cleared before renderIncoming, which reads it to decide whether the
        // empty-list line may show.
        m_incomingLoadFailed = false;
        transfer::showError(m_approveError, QString());
        renderIncoming();
    } catch (const std::exception& error) {
        m_incomingLoadFailed = true;
        m_noIncoming->hide();
        transfer::showError(m_approveError,
                            QStringLiteral("Kunde inte hämta begäranden: ") + failureText(error));
    }
}

BoundTask<void> TransferSlide::refreshOwnership() {
    if (!m_heldRecord)
        co_return;
    ProviderContainer& container = m_container;
    try {
        // Marks the inventory as outdated on each tick, so that a property that has arrived also
        // turns up in the records the slide listens to.
        container.invalidate(propertyInventoryProvider);
        const QString code = typedCode();
        if (code.isEmpty())
            co_return;
        // Numbers the lookups so that a late answer cannot overwrite a newer one. If lookup 1 is
        // still waiting when the next tick starts lookup 2, the counter is 2 when the first
        // returns, and 1 != 2 drops its result.
        const int lookupNumber = ++m_ownershipLookups;
        auto lookup = container.read(propertyInventoryStoreProvider)->findByTransferCode(code);
        const std::optional<PropertyWebsiteRecord> found = co_await std::move(lookup);
        if (!found || lookupNumber != m_ownershipLookups)
            co_return;
        m_heldRecord = found;
        // The property now belongs to the user's company, so the wait is over: the timer goes, and
        // renderRequestState below shows the finished text. Until then only the held record is
        // renewed. A failed lookup leaves the timer in place for another try.
        if (found->companyId == companyId()) {
            m_ownershipTimer.reset();
            m_waiting = false;
            showSnackBar(this, QStringLiteral("Överföringen är klar – fastigheten finns nu i ditt konto."));
        }
        renderRequestState();
    } catch (const std::exception& error) {
        m_code->setErrorText(QStringLiteral("Kunde inte uppdatera: ") + failureText(error));
    }
}

} // namespace vemlok
