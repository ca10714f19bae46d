/*
 * Builds the widgets that show compliance entries: a card per property or for the whole company,
 * holding one expandable tile per entry. The card constructor splits the entries into those it
 * lists as its own and those it counts for points, then lays out header, notices, tiles and footer
 * from these two lists. User actions leave through callback structs handed in by the owner, and an
 * unset callback removes or silences its control. A tile makes its details lazily and fades them
 * in and out. Opening or deleting a linked work order runs as a coroutine that looks the order up
 * in the provider container first and reports failures in a snack bar.
 */
#include "presentation/features/compliance/compliance_cards.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "domain/entities/work_order.h"
#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/features/compliance/compliance_palette.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/compliance_sections.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "presentation/features/workorders/workorder_completion_flow.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/scrim_dialog.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>

namespace vemlok::compliance {
namespace {

namespace pal = palette;

// Length of a full fade between opacity 0 and 1; fadeDetails scales it down when a fade starts
// partway.
constexpr int detailsFadeMs = 200;

// HexRgb gives "#rrggbb", so an alpha value in the colour is dropped before it reaches the style
// sheet.
QString colorCss(const QColor& color) {
    return color.name(QColor::HexRgb);
}

QLabel* pill(const QString& text, const QColor& color, const QString& name) {
    QLabel* label = plainLabel(text);
    label->setObjectName(name);
    label->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; border-radius: 11px;"
                       " padding: 3px 10px; }")
            .arg(colorCss(color)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The default QColor is invalid, which here means that the label keeps the colour of its text
// style.
QLabel* small(const QString& text, const QColor& color = QColor()) {
    QLabel* label = makeTextLabel(text, TextStyle::bodySmall);
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(color)));
    return label;
}

// A valid colour tints both icon and text. Without one the icon falls back to blue-grey and the
// text keeps the button's own colour.
QPushButton* textButton(const QString& text, const QString& icon, const QString& name,
                        const QColor& color = QColor()) {
    QPushButton* button = makeButton(ButtonKind::text, text);
    button->setObjectName(name);
    button->setIcon(materialIcon(icon, color.isValid() ? color : QColor(0x45, 0x5A, 0x64)));
    if (color.isValid())
        button->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(color)));
    return button;
}

// The fallback is shown as it stands, so callers choose the wording for a missing date, such as
// "saknas" or a dash.
QString dateOr(const std::optional<Timestamp>& time, const QString& fallback) {
    return time ? complianceDate(*time) : fallback;
}

// "Ta bort arbetsuppgift": a plain toolkit dialog, not one of the counted overlays.
class ConfirmDialog final : public ScrimDialog {
public:
    // The two buttons end in the standard reject and accept, so a caller learns the answer from
    // the dialog's accepted signal and needs no result accessor.
    ConfirmDialog(const QWidget* context, const QString& title, const QString& text)
        : ScrimDialog(context) {
        auto* layout = new QVBoxLayout(card());
        layout->setContentsMargins(24, 20, 24, 16);
        layout->addWidget(makeTextLabel(title, TextStyle::titleLarge));
        layout->addWidget(makeTextLabel(text, TextStyle::bodyMedium));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        QPushButton* cancel = makeButton(ButtonKind::text, QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("confirmCancel"));
        QPushButton* yes = makeButton(ButtonKind::filled, QStringLiteral("Ta bort"));
        yes->setObjectName(QStringLiteral("confirmYes"));
        buttons->addWidget(cancel);
        buttons->addWidget(yes);
        layout->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    }

protected:
    // Centres the card, at most 420 wide and otherwise leaving 16 pixels on either side. In an
    // area 1000 wide it is 420 wide at x = 290; in one 400 wide it is 368 wide at x = 16. The
    // height follows the layout's size hint.
    QRect cardGeometry(QSize area) const override {
        const QSize size(qMin(420, area.width() - 32), card()->sizeHint().height());
        return QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
    }
};

// Waits for the work order list and searches it by exact id, so an order outside that list counts
// as not found. The caller trims the id beforehand, because the comparison here does not.
Task<std::optional<WorkOrder>> findWorkOrder(ProviderContainer& container, const QString& id) {
    const QList<WorkOrder> orders = co_await container.read(workordersProvider.future());
    for (const WorkOrder& order : orders)
        if (order.id.value() == id)
            co_return order;
    co_return std::nullopt;
}

// The completion flow of the order; whether it completed does not matter here.
Task<void> completeInFlow(QWidget* context, WorkOrder order, ProviderContainer* container) {
    co_await runWorkorderCompletionFlow(context, std::move(order), *container);
}

} // namespace

// Builds the header row at once but leaves the details container empty unless the tile starts
// expanded. companyWide is not stored: it decides nothing beyond the badge.
ComplianceEntryTile::ComplianceEntryTile(ProviderContainer& container, ComplianceEntry entry, bool readOnly,
                                         bool companyWide, WorkorderRights orderRights,
                                         EntryCallbacks callbacks, bool expanded, QWidget* parent)
    : QFrame(parent)
    , m_container(container)
    , m_entry(std::move(entry))
    , m_readOnly(readOnly)
    , m_orderRights(orderRights)
    , m_callbacks(std::move(callbacks))
    , m_expanded(expanded) {
    setObjectName(QStringLiteral("complianceEntryTile"));
    setProperty("entryId", m_entry.id);
    // The severity is taken at the moment of construction, and the icon and border keep that
    // colour. fillDetails works out its own severity when it runs, which may be much later.
    const QColor color = colorOf(m_entry.severity(Timestamp::now()));
    m_borderColor = color;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);
    auto* row = new QHBoxLayout;
    QLabel* icon = plainLabel();
    icon->setPixmap(namedMaterialIcon(m_entry.icon(), color).pixmap(22, 22));
    row->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = makeTextLabel(shownText(m_entry.title), TextStyle::bodyMedium, QFont::DemiBold);
    title->setObjectName(QStringLiteral("tileTitle"));
    titles->addWidget(title);
    if (companyWide) {
        QLabel* badge = plainLabel(QStringLiteral("Företag"));
        badge->setObjectName(QStringLiteral("companyBadge"));
        badge->setStyleSheet(
            QStringLiteral("QLabel { background: #E8EAF6; border: 1px solid #9FA8DA; color: #1A237E;"
                           " border-radius: 6px; padding: 1px 6px; font-size: 11px; }"));
        titles->addWidget(badge, 0, Qt::AlignLeft);
    }
    row->addLayout(titles, 1);
    m_more = makeButton(ButtonKind::text, QString());
    m_more->setObjectName(QStringLiteral("tileMore"));
    connect(m_more, &QPushButton::clicked, this, &ComplianceEntryTile::toggleExpanded);
    row->addWidget(m_more);

    struct MenuItem {
        QString text;
        const char* value;
        const EntryCallbacks::EntryAction* callback;
    };
    // A new date moves the open order's due date too.
    if (m_entry.hasActiveWorkOrder() && !m_orderRights.mayChange)
        m_callbacks.onSetNextDue = nullptr;
    // The items point into m_callbacks instead of copying, so the date callback has to be cleared
    // before the list is tested below. The value string becomes the action's object name.
    const std::vector<MenuItem> items = {
        {QStringLiteral("Registrera commit"), "commit", &m_callbacks.onCreateCommit},
        {m_entry.nextDue ? QStringLiteral("Ändra datum") : QStringLiteral("Sätt datum"), "schedule",
         &m_callbacks.onSetNextDue},
        {QStringLiteral("Ändra"), "edit", &m_callbacks.onEdit},
        {QStringLiteral("Ta bort"), "delete", &m_callbacks.onDelete}};
    // Without this test a tile with no callbacks set would get a button that opens an empty menu.
    if (!m_readOnly &&
        std::any_of(items.begin(), items.end(), [](const MenuItem& i) { return bool(*i.callback); })) {
        QToolButton* menuButton = makeIconButton(QStringLiteral("Fler val"));
        menuButton->setObjectName(QStringLiteral("tileMenu"));
        menuButton->setIcon(materialIcon(QStringLiteral("more_vert"), QColor(0x45, 0x5A, 0x64)));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        // QToolButton::setMenu does not take ownership, so the button is made the parent and the
        // menu goes away with it.
        auto* menu = new QMenu(menuButton);
        for (const MenuItem& item : items) {
            if (!*item.callback)
                continue;
            QAction* action = menu->addAction(item.text);
            action->setObjectName(QString::fromLatin1(item.value));
            // The action holds its own copies of the callback and the entry, since the local list
            // of items is gone once the constructor returns.
            connect(action, &QAction::triggered, this,
                    [callback = *item.callback, entry = m_entry] { callback(entry); });
        }
        menuButton->setMenu(menu);
        row->addWidget(menuButton);
    }
    layout->addLayout(row);
    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("tileDetails"));
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(32, 0, 0, 4);
    details->setSpacing(4);
    // Adding the container to the layout makes it a child of the tile. This has to come before
    // setVisible: a widget shown without a parent would open as a window of its own.
    layout->addWidget(m_details);
    m_details->setVisible(m_expanded);
    if (m_expanded)
        fillDetails();
    m_more->setText(m_expanded ? QStringLiteral("Visa mindre") : QStringLiteral("Visa mer"));
}

// Painted rather than styled: a style sheet of its own per tile costs more than the rest of the tile.
void ComplianceEntryTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_borderColor, 1.2));
    // The inset of 0.6 is half the pen width of 1.2. The stroke is centred on its path, so this
    // keeps its outer edge on the widget's border instead of being clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 10, 10);
}

// The order matters: the flag is flipped first because fadeDetails reads it as the target state,
// and the details are filled before the fade so that there is something to show. The owner is told
// last, with the id and new state, which it can hand back through openEntryIds when a card is
// rebuilt.
void ComplianceEntryTile::toggleExpanded() {
    m_expanded = !m_expanded;
    fillDetails();
    fadeDetails();
    m_more->setText(m_expanded ? QStringLiteral("Visa mindre") : QStringLiteral("Visa mer"));
    if (m_callbacks.onToggled)
        m_callbacks.onToggled(m_entry.id, m_expanded);
}

// The details fade in or out; a turn midway goes back from where the fade stands.
void ComplianceEntryTile::fadeDetails() {
    // An effect is present only while a fade is under way, since the finished handler removes it.
    // A fresh one therefore starts at the opposite end from the target: 0 when opening, 1 when
    // closing.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_details->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect;
        effect->setOpacity(m_expanded ? 0.0 : 1.0);
        m_details->setGraphicsEffect(effect);
    }
    // The animation object is made on the first fade and reused, so the finished handler is
    // connected once and does not pile up with repeated toggles.
    if (!m_fade) {
        m_fade = new QPropertyAnimation(this);
        m_fade->setPropertyName("opacity");
        // The effect goes once the fade is over: it would slow every later paint of the details.
        connect(m_fade, &QPropertyAnimation::finished, this, [this] {
            // Setting a null effect makes the widget delete the old one, which is why the next
            // fade looks it up afresh. Closed details are hidden here, at the end, so that they
            // stay on screen while fading out.
            m_details->setGraphicsEffect(nullptr);
            m_details->setVisible(m_expanded);
        });
    }
    // stop() does not emit finished, so the effect survives and its current opacity can be read as
    // the new start. It also has to come before setTargetObject, which Qt refuses on a running
    // animation.
    m_fade->stop();
    const qreal from = effect->opacity();
    const qreal to = m_expanded ? 1.0 : 0.0;
    m_fade->setTargetObject(effect);
    m_fade->setStartValue(from);
    m_fade->setEndValue(to);
    // The time is proportional to the opacity left to cover, which keeps the speed even. Closing a
    // tile that has faded in to 0.3 gives 200 * 0.3 = 60 ms; a whole fade takes 200 ms. The floor
    // of 1 avoids a zero duration when the opacity already equals the target.
    m_fade->setDuration(std::max(1, int(std::lround(detailsFadeMs * std::abs(to - from)))));
    // Needed for opening, where the container is still hidden; without it the fade would run
    // unseen. When closing it changes nothing, as the details are still visible.
    m_details->setVisible(true);
    m_fade->start();
}

// A list shows hundreds of closed tiles: their details are made the first time they open.
void ComplianceEntryTile::fillDetails() {
    // exchange sets the flag and returns its former value, so the first call builds and later ones
    // return here. The details are thus a picture of the entry at first opening and are not
    // refreshed by toggling.
    if (std::exchange(m_detailsFilled, true))
        return;
    // The cast is unchecked and relies on the constructor having given m_details a QVBoxLayout.
    // Changing the layout type there means changing it here too.
    auto* layout = static_cast<QVBoxLayout*>(m_details->layout());
    const Timestamp now = Timestamp::now();
    const ComplianceSeverity severity = m_entry.severity(now);
    const QColor color = colorOf(severity);
    if (m_entry.regulation && !m_entry.regulation->isEmpty())
        layout->addWidget(small(*m_entry.regulation));
    // The test is made on the repaired text, so notes with nothing left after the repair do not
    // leave an empty row.
    if (m_entry.notes && !repairMojibake(*m_entry.notes).isEmpty())
        layout->addWidget(makeTextLabel(repairMojibake(*m_entry.notes), TextStyle::bodyMedium));

    QStringList lines;
    QString stateLine;
    // Complaints are driven by events and not by an interval, so they get their own wording for
    // the last date, the state line and, further down, the interval line.
    if (m_entry.isComplaint()) {
        layout->addWidget(makeTextLabel(QStringLiteral("Senast hanterat: ") +
                                            dateOr(m_entry.lastPerformed, QStringLiteral("–")),
                                        TextStyle::bodyMedium));
        // The due date is dereferenced without a test, so isOpenComplaint() must be true only for
        // entries that have one.
        stateLine = m_entry.isOpenComplaint()
                        ? QStringLiteral("Åtgärd krävs senast: ") + complianceDate(*m_entry.nextDue)
                        : QStringLiteral("Status: Bevakas – inga aktiva klagomål");
    } else {
        layout->addWidget(makeTextLabel(QStringLiteral("Senast verifierad: ") +
                                            dateOr(m_entry.lastPerformed, QStringLiteral("saknas")),
                                        TextStyle::bodyMedium));
        // A missing date has to be ruled out first, since the two later branches dereference it. A
        // date that counts as permanent is shown in words instead of as a calendar date.
        if (!m_entry.nextDue)
            stateLine = QStringLiteral("Nästa åtgärd: saknas");
        else if (isPermanentDate(*m_entry.nextDue))
            stateLine = QStringLiteral("Nästa åtgärd: gäller tills vidare");
        else
            stateLine = QStringLiteral("Nästa åtgärd: ") + complianceDate(*m_entry.nextDue);
    }
    QLabel* state = makeTextLabel(stateLine, TextStyle::bodyMedium, QFont::DemiBold);
    state->setObjectName(QStringLiteral("tileNextLine"));
    state->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(color)));
    layout->addWidget(state);
    layout->addWidget(makeTextLabel(m_entry.isComplaint()
                                        ? QStringLiteral("Händelsestyrd (inget intervall)")
                                        : QStringLiteral("Intervall: ") + m_entry.intervalLabel(),
                                    TextStyle::bodyMedium));

    if (m_entry.hasActiveWorkOrder()) {
        // The four texts go into one arg() call, which fills the placeholders in a single pass.
        // With chained calls, a title containing "%2" would have the due date inserted into it.
        QLabel* line =
            small(QStringLiteral("Arbetsuppgift: %1 ska vara klar senast %2 • skapad %3 (status: %4)")
                      .arg(m_entry.title, dateOr(m_entry.nextDue, QStringLiteral("okänt datum")),
                           dateOr(m_entry.taskWorkOrderCreatedAt, QStringLiteral("nyligen")),
                           linkedWorkOrderStatusLabel(m_entry.taskWorkOrderStatus)));
        line->setObjectName(QStringLiteral("tileWorkOrderLine"));
        layout->addWidget(line);
        // The line above is shown to readers too, but the buttons need write access and an id,
        // because withLinkedWorkOrder finds the order by that id.
        if (!m_readOnly && m_entry.taskWorkOrderId && !m_entry.taskWorkOrderId->isEmpty()) {
            auto* buttons = new WrapRow(8);
            // A finished order changes the button's text and icon, while the click runs the same
            // flow in both cases.
            const bool done = isLinkedWorkOrderDone(m_entry.taskWorkOrderStatus);
            QPushButton* open =
                makeButton(ButtonKind::elevated, done ? QStringLiteral("Visa/redigera arbetsuppgift (klar)")
                                                      : QStringLiteral("Visa kopplad arbetsuppgift"));
            open->setObjectName(QStringLiteral("openWorkOrder"));
            open->setIcon(materialIcon(done ? QStringLiteral("edit") : QStringLiteral("assignment_turned_in"),
                                       QColor(0x45, 0x5A, 0x64), IconStyle::outlined));
            // Nothing awaits the detached task, so an exception has no caller to reach. That is
            // why withLinkedWorkOrder catches failures itself and shows them.
            connect(open, &QPushButton::clicked, this, [this] { openLinkedWorkOrder().detach(); });
            buttons->add(open);
            // Removal is offered when the entry is in the ok state and the user may delete orders.
            // The severity is the one computed at the top of this method, so it dates from when
            // the details were filled.
            if (severity == ComplianceSeverity::ok && m_orderRights.mayDelete) {
                QPushButton* remove =
                    textButton(QStringLiteral("Ta bort arbetsuppgift"), QStringLiteral("delete_outline"),
                               QStringLiteral("deleteWorkOrder"), pal::red700());
                connect(remove, &QPushButton::clicked, this, [this] { deleteLinkedWorkOrder().detach(); });
                buttons->add(remove);
            }
            layout->addWidget(buttons);
        }
    }

    const std::optional<QString> commitId = m_entry.effectiveCommitId();
    const bool completedBy = m_entry.taskWorkOrderCompletedBy && !m_entry.taskWorkOrderCompletedBy->isEmpty();
    // Any one of the four traces of completed work is enough to show this block. The heading
    // prefers the order's completion date, then the date of the linked commit. With nothing but a
    // commit id it stays "Commit registrerad", without a date.
    if (m_entry.taskWorkOrderCompletedAt || m_entry.linkedCommitAt || completedBy || commitId) {
        QString head = QStringLiteral("Commit registrerad");
        if (m_entry.taskWorkOrderCompletedAt)
            head = QStringLiteral("Arbetsuppgift slutförd: ") +
                   complianceDate(*m_entry.taskWorkOrderCompletedAt);
        else if (m_entry.linkedCommitAt)
            head = QStringLiteral("Commit registrerad: ") + complianceDate(*m_entry.linkedCommitAt);
        layout->addWidget(small(head));
        if (completedBy)
            layout->addWidget(small(QStringLiteral("Utförd av: ") + *m_entry.taskWorkOrderCompletedBy));
        QPushButton* show = textButton(QStringLiteral("Visa commit"), QStringLiteral("receipt_long"),
                                       QStringLiteral("showCommit"));
        connect(show, &QPushButton::clicked, this, [this] {
            if (m_callbacks.onShowCommit)
                m_callbacks.onShowCommit(m_entry);
        });
        layout->addWidget(show, 0, Qt::AlignLeft);
    }

    // One chip per missing field, but each click opens the editor for the whole entry. The chips
    // are shown in read-only mode as well, where the test inside the handler makes a click do
    // nothing.
    const QStringList missing = m_entry.missingFields();
    if (!missing.isEmpty()) {
        auto* chips = new WrapRow(6);
        for (const QString& field : missing) {
            QPushButton* chip = makeButton(ButtonKind::outlined, field);
            chip->setObjectName(QStringLiteral("missingChip"));
            chip->setIcon(materialIcon(QStringLiteral("error_outline"), pal::amber900()));
            chip->setStyleSheet(QStringLiteral("QPushButton { background: #FFF8E1; }"));
            connect(chip, &QPushButton::clicked, this, [this] {
                if (!m_readOnly && m_callbacks.onEdit)
                    m_callbacks.onEdit(m_entry);
            });
            chips->add(chip);
        }
        layout->addWidget(chips);
    }
    if (const QString source = m_entry.sourceInfo(); !source.isEmpty())
        layout->addWidget(small(source));
}

// Not a coroutine itself: it passes on the task from withLinkedWorkOrder. The lambda lands in that
// coroutine's by-value parameter and so stays alive across its suspensions.
Task<void> ComplianceEntryTile::openLinkedWorkOrder() {
    return withLinkedWorkOrder(QStringLiteral("Kunde inte öppna arbetsuppgiften: "), [this](WorkOrder order) {
        return completeInFlow(this, std::move(order), &m_container);
    });
}

// Shares the lookup with openLinkedWorkOrder, so the question is put to the user after the order
// has been found, not for a link that leads nowhere.
Task<void> ComplianceEntryTile::deleteLinkedWorkOrder() {
    return withLinkedWorkOrder(QStringLiteral("Kunde inte ta bort arbetsuppgiften: "),
                               [this](WorkOrder order) { return confirmAndDelete(std::move(order)); });
}

BoundTask<void> ComplianceEntryTile::confirmAndDelete(WorkOrder order) {
    // A local reference lets the follow-up below capture the container's address without capturing
    // the tile.
    ProviderContainer& container = m_container;
    auto* dialog = new ConfirmDialog(
        this, QStringLiteral("Ta bort arbetsuppgift"),
        QStringLiteral("Vill du ta bort den kopplade arbetsuppgiften för \"%1\"?").arg(m_entry.title));
    dialog->setObjectName(QStringLiteral("deleteWorkOrderDialog"));
    // The flag is shared between this coroutine and the signal handler, so it stays valid
    // whichever of them ends last. It starts as false, so closing the dialog in some other way
    // than by "Ta bort" counts as a no.
    auto confirmed = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::accepted, [confirmed] { *confirmed = true; });
    co_await dialog->openUntilClosed();
    if (!*confirmed)
        co_return;
    // Neither lambda captures the tile: the follow-up holds the container's address and the
    // failure text needs nothing but the exception. Keep it so when adding steps here, or the work
    // would depend on the widget still existing.
    auto deleting = outlivingWork<void>(
        this,
        followedBy<void>(container.read(complianceTaskServiceProvider)->deleteWorkOrder(order),
                         [lists = &container] {
                             // The deleted order is part of the list that findWorkOrder reads, so
                             // that provider has to be invalidated, and the property inventory
                             // along with it.
                             lists->invalidate(workordersProvider);
                             lists->invalidate(propertyInventoryProvider);
                         }),
        [](const std::exception_ptr& failure) {
            return QStringLiteral("Kunde inte ta bort arbetsuppgiften: ") + failureText(failure);
        });
    co_await std::move(deleting);
    showSnackBar(this, QStringLiteral("Arbetsuppgiften togs bort."));
}

// Finds the linked order among the visible ones and runs the work on it; failures show with the prefix.
BoundTask<void> ComplianceEntryTile::withLinkedWorkOrder(QString failurePrefix,
                                                         std::function<Task<void>(WorkOrder)> work) {
    // An absent id and one made of blanks both become the empty string and end the task without a
    // message.
    const QString id = m_entry.taskWorkOrderId.value_or(QString()).trimmed();
    if (id.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        const std::optional<WorkOrder> order = co_await findWorkOrder(m_container, id);
        if (!order) {
            // A missing order is an ordinary outcome with its own message, so it returns here and
            // does not pass through the failure text with its prefix.
            showSnackBar(this, QStringLiteral("Hittade inte den kopplade arbetsuppgiften."));
            co_return;
        }
        // Awaited inside the try block so that exceptions from the work itself, and not just from
        // the lookup, reach the snack bar with the caller's prefix.
        co_await work(*order);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showSnackBar(this, failurePrefix + failureText(failure));
}

// Drops the entries that the criteria index assigns to the whole company and keeps the others in
// their order. The constructor uses it so that a property card does not list them as its own.
QList<ComplianceEntry> ownCardEntries(const QList<ComplianceEntry>& entries,
                                      const MbidCriteriaIndex& criteria) {
    QList<ComplianceEntry> own;
    for (const ComplianceEntry& entry : entries)
        if (!isCompanyWideMbidEntry(entry, criteria))
            own.append(entry);
    return own;
}

QString cardStatusText(const QList<ComplianceEntry>& entries, bool companyWide, Timestamp now) {
    if (entries.isEmpty())
        return companyWide ? QStringLiteral("Inga poster") : QStringLiteral("Saknar lagdata");
    const auto deviations = std::count_if(entries.begin(), entries.end(),
                                          [&](const ComplianceEntry& e) { return isDeviation(e, now); });
    return deviations > 0 ? QString::number(deviations) + QStringLiteral(" avvikelse(r)")
                          : QStringLiteral("I fas");
}

// For 7 done of 10 the text is "Obligatoriska: 7/10 • kvar 3". The lower bound of 0 keeps the
// remainder from turning negative should done exceed total.
QString obligatoryPillText(int done, int total) {
    return QStringLiteral("Obligatoriska: %1/%2 • kvar %3")
        .arg(done)
        .arg(total)
        .arg(std::max(0, total - done));
}

bool hasMiljobyggnadEntries(const QList<ComplianceEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const ComplianceEntry& e) { return isMiljobyggnadEntry(e); });
}

ComplianceCard::ComplianceCard(ProviderContainer& container, ComplianceCardData data, CardCallbacks callbacks,
                               QWidget* parent)
    : QFrame(parent)
    , m_data(std::move(data))
    , m_callbacks(std::move(callbacks)) {
    setObjectName(m_data.companyWide ? QStringLiteral("companyWideCard") : QStringLiteral("propertyCard"));
    setProperty("card", true);
    if (m_data.record)
        setProperty("fingerprint", m_data.record->fingerprint);
    const auto criteria = MbidCriteriaIndex::current();
    // The entries this card lists and judges for its status. A company-wide card owns all it was
    // given; a property card leaves the company-wide ones out.
    const QList<ComplianceEntry> own =
        m_data.companyWide ? m_data.entries : ownCardEntries(m_data.entries, *criteria);
    // The entries that count towards points. A property is also credited with the company's
    // entries: with 6 entries of its own data, 1 of them company-wide, and 3 from the company, it
    // lists 5 and counts 5 + 3 = 8.
    const QList<ComplianceEntry> counted =
        m_data.companyWide ? m_data.entries : own + m_data.companyWideEntries;
    // Decided once and passed to both header and footer, so the points pills and the export button
    // appear under the same condition.
    const bool miljobyggnad = m_data.followsMiljobyggnad && hasMiljobyggnadEntries(counted);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(buildHeader(own, counted, miljobyggnad));

    if (!m_data.companyWide) {
        // The loan is judged from the property's own entries, and the tip is shown for the two
        // statuses named here; other results leave no trace on the card.
        if (const auto loan = greenLoanForEntries(own);
            loan && (loan->status == GreenLoanStatus::eligible || loan->status == GreenLoanStatus::nearly))
            layout->addWidget(new GreenLoanTip(*loan));
        QList<ComplianceEntry> lacking;
        for (const ComplianceEntry& entry : own)
            if (entry.hasMissingData())
                lacking.append(entry);
        if (!lacking.isEmpty()) {
            auto* banner = new QFrame;
            banner->setObjectName(QStringLiteral("missingDataBanner"));
            banner->setStyleSheet(
                QStringLiteral("#missingDataBanner { background: #FFF8E1; border: 1px solid #FFE082;"
                               " border-radius: 8px; }"));
            auto* row = new QHBoxLayout(banner);
            row->setContentsMargins(10, 6, 10, 6);
            QLabel* icon = plainLabel();
            icon->setPixmap(materialIcon(QStringLiteral("warning_amber"), pal::amber900()).pixmap(20, 20));
            row->addWidget(icon);
            QLabel* text = makeTextLabel(QString::number(lacking.size()) +
                                             QStringLiteral(" kontroller saknar komplett data"),
                                         TextStyle::bodyMedium);
            text->setObjectName(QStringLiteral("missingDataText"));
            row->addWidget(text, 1);
            if (m_callbacks.entry.onEdit) {
                QPushButton* fill = makeButton(ButtonKind::text, QStringLiteral("Fyll i"));
                fill->setObjectName(QStringLiteral("fillMissing"));
                // The button opens the editor for the first incomplete entry, not for the whole
                // set. Entry and callback are copied because the local list does not outlive the
                // constructor.
                connect(fill, &QPushButton::clicked, this,
                        [onEdit = m_callbacks.entry.onEdit, first = lacking.first()] { onEdit(first); });
                row->addWidget(fill);
            }
            layout->addWidget(banner);
        }
    }

    // Tests the filtered list, so a property whose entries are all company-wide gets this box too.
    // The wording depends on the card type and on whether the viewer can add anything.
    if (own.isEmpty()) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("emptyBox"));
        box->setStyleSheet(QStringLiteral("#emptyBox { background: #F5F5F5; border-radius: 8px; }"));
        auto* boxLayout = new QVBoxLayout(box);
        QString head;
        QString text;
        if (m_data.companyWide) {
            head = m_data.readOnly ? QStringLiteral("Ingen data att visa")
                                   : QStringLiteral("Inga företagsövergripande kontroller ännu");
            text =
                m_data.readOnly
                    ? QStringLiteral("Företaget har inte delat några företagsövergripande kontroller ännu.")
                    : QStringLiteral("Lägg till företagsövergripande kontroller här. De gäller samtliga "
                                     "fastigheter och kan inte kopplas till en specifik fastighet.");
        } else {
            head = m_data.readOnly ? QStringLiteral("Ingen lagdata att visa")
                                   : QStringLiteral("Ingen verifierad lagdata hittades");
            text = m_data.readOnly
                       ? QStringLiteral("Fastighetsägaren har inte delat kontroller för denna byggnad ännu. "
                                        "Följ upp vid behov.")
                       : QStringLiteral("Importera från hemsidan eller lägg till manuellt för att följa upp "
                                        "kontroller.");
        }
        boxLayout->addWidget(makeTextLabel(head, TextStyle::bodyMedium, QFont::Bold));
        boxLayout->addWidget(makeTextLabel(text, TextStyle::bodySmall));
        layout->addWidget(box);
    }
    for (const ComplianceEntry& entry : own) {
        // Each tile gets its own copy of the callbacks, so clearing one here or in the tile's
        // constructor does not affect its neighbours. Clearing the commit callback removes that
        // item from the tile's menu.
        EntryCallbacks tileCallbacks = m_callbacks.entry;
        if (m_data.readOnly || !m_data.canCreateCommit)
            tileCallbacks.onCreateCommit = nullptr;
        layout->addWidget(new ComplianceEntryTile(container, entry, m_data.readOnly, m_data.companyWide,
                                                  m_data.orderRights, std::move(tileCallbacks),
                                                  m_data.openEntryIds.contains(entry.id)));
    }
    layout->addWidget(buildFooter(own, miljobyggnad));
}

// The two lists serve different pills: own decides the status text and colour, counted the points
// and the obligatory total. Swapping them would let company entries turn a property's status into
// a deviation.
QWidget* ComplianceCard::buildHeader(const QList<ComplianceEntry>& own, const QList<ComplianceEntry>& counted,
                                     bool miljobyggnad) {
    // Narrower than 420 pixels, the pills go under the title.
    auto* header = new BreakpointRow(420);
    header->setObjectName(QStringLiteral("cardHeader"));
    auto* titles = new QWidget;
    auto* titleLayout = new QVBoxLayout(titles);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(2);
    if (m_data.companyWide) {
        QLabel* title = makeTextLabel(m_data.companyWideTitle, TextStyle::titleMedium, QFont::Bold);
        title->setObjectName(QStringLiteral("cardTitle"));
        titleLayout->addWidget(title);
        titleLayout->addWidget(
            small(QStringLiteral("Företagsövergripande kontroller (räknas på alla fastigheter)")));
    } else {
        // A property card must come with a record, since it is dereferenced without a test. A
        // company-wide card may lack one until its first entry is saved.
        const PropertyWebsiteRecord& record = *m_data.record;
        QLabel* title = makeTextLabel(shownText(record.name), TextStyle::titleMedium, QFont::DemiBold);
        title->setObjectName(QStringLiteral("cardTitle"));
        titleLayout->addWidget(title);
        const QString second = !record.name.isEmpty() ? record.name : formatAddress(record.address);
        if (!second.isEmpty())
            titleLayout->addWidget(small(second));
    }
    header->add(titles, 1);

    auto* pills = new QWidget;
    auto* pillLayout = new QVBoxLayout(pills);
    pillLayout->setContentsMargins(0, 0, 0, 0);
    pillLayout->setSpacing(4);
    // One timestamp serves both the pill's colour and its text, so an entry falling due in between
    // cannot make them disagree.
    const Timestamp now = Timestamp::now();
    // Teal stands for in phase, blue-grey for no entries and orange for deviations. The cases
    // mirror those in cardStatusText, so a change in one needs the same change in the other.
    QColor statusColor = pal::teal600();
    if (own.isEmpty())
        statusColor = pal::blueGrey500();
    else if (std::any_of(own.begin(), own.end(),
                         [&](const ComplianceEntry& e) { return isDeviation(e, now); }))
        statusColor = pal::deepOrange600();
    pillLayout->addWidget(
        pill(cardStatusText(own, m_data.companyWide, now), statusColor, QStringLiteral("statusPill")), 0,
        Qt::AlignRight);
    if (miljobyggnad) {
        const auto criteria = MbidCriteriaIndex::current();
        // Stays unset for a property card, which passes no restriction to the summary. A
        // company-wide card narrows it to the obligatory criteria that apply to the company as a
        // whole, so it is not measured against those that belong to single properties.
        std::optional<QSet<QString>> universe;
        if (m_data.companyWide) {
            QSet<QString> companyScope;
            for (const QString& id : mbidObligatoryCriterionIds(*criteria))
                if (isCompanyWideMbidCriterionId(id, *criteria))
                    companyScope.insert(id);
            universe = companyScope;
        }
        const MbidCompletionSummary summary = mbidSummary(counted, *criteria, universe);
        pillLayout->addWidget(pill(QStringLiteral("MiljöByggnad: %1p").arg(summary.points), pal::green700(),
                                   QStringLiteral("pointsPill")),
                              0, Qt::AlignRight);
        // Skipped when no criterion is obligatory, which would otherwise show a meaningless "0/0".
        if (summary.obligatoryTotal > 0) {
            QPushButton* obligatory = makeButton(
                ButtonKind::filled, obligatoryPillText(summary.obligatoryDone, summary.obligatoryTotal));
            obligatory->setObjectName(QStringLiteral("obligatoryPill"));
            obligatory->setToolTip(QStringLiteral("Visa vilka obligatoriska kontroller som är kvar"));
            // A button draws its icon before the text; reversing the direction puts the expand
            // arrow after it.
            obligatory->setLayoutDirection(Qt::RightToLeft);
            obligatory->setIcon(materialIcon(QStringLiteral("expand_more"), Qt::white));
            const QColor color =
                summary.obligatoryDone < summary.obligatoryTotal ? pal::deepOrange600() : pal::indigo700();
            obligatory->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: white; border-radius: 11px;"
                               " padding: 3px 10px; font-weight: bold; }")
                    .arg(colorCss(color)));
            connect(obligatory, &QPushButton::clicked, this, [this] {
                if (m_callbacks.onShowObligatory)
                    m_callbacks.onShowObligatory();
            });
            pillLayout->addWidget(obligatory, 0, Qt::AlignRight);
        }
    }
    header->add(pills, 0);
    return header;
}

// The label with the last documentation date is there in read-only mode as well, while adding
// needs write access and a callback. The export button depends on the flag computed in the
// constructor.
QWidget* ComplianceCard::buildFooter(const QList<ComplianceEntry>& own, bool miljobyggnad) {
    auto* footer = new WrapRow(8);
    footer->setObjectName(QStringLiteral("cardFooter"));
    QString text;
    if (m_data.record)
        text = QStringLiteral("Senaste dokumentation: ") + complianceDate(m_data.record->updatedAt);
    else
        text = QStringLiteral("Sektionen skapas när första posten sparas.");
    QLabel* label = small(text);
    label->setObjectName(QStringLiteral("footerText"));
    label->setMinimumWidth(200);
    footer->add(label);
    if (!m_data.readOnly && m_callbacks.onAdd) {
        QString addText = QStringLiteral("Lägg till");
        if (!m_data.companyWide) {
            const bool lacking = std::any_of(own.begin(), own.end(),
                                             [](const ComplianceEntry& e) { return e.hasMissingData(); });
            // Incomplete entries are tested first, so they take precedence over the plain
            // "Komplettera data". A card with three entries, one lacking data, says "Komplettera
            // saknat"; with none lacking it says "Komplettera data", and an empty card says "Lägg
            // till data".
            addText = lacking          ? QStringLiteral("Komplettera saknat")
                      : !own.isEmpty() ? QStringLiteral("Komplettera data")
                                       : QStringLiteral("Lägg till data");
        }
        QPushButton* add = textButton(addText, QStringLiteral("add"), QStringLiteral("addEntry"));
        connect(add, &QPushButton::clicked, this, [onAdd = m_callbacks.onAdd] { onAdd(); });
        footer->add(add);
    }
    if (!m_data.companyWide && miljobyggnad) {
        QPushButton* exportButton = textButton(
            m_data.exportingMiljobyggnad ? QStringLiteral("Skapar underlag…")
                                         : QStringLiteral("Exportera underlag"),
            m_data.exportingMiljobyggnad ? QStringLiteral("hourglass_empty") : QStringLiteral("description"),
            QStringLiteral("exportMiljobyggnad"));
        // Disabled while an export is running, so a second click cannot start another; the text
        // and icon above show the same state.
        exportButton->setEnabled(!m_data.exportingMiljobyggnad);
        connect(exportButton, &QPushButton::clicked, this, [this] {
            if (m_callbacks.onExportMiljobyggnad)
                m_callbacks.onExportMiljobyggnad();
        });
        footer->add(exportButton);
    }
    return footer;
}

} // namespace vemlok::compliance
