/*
 * Lets the user pick a company to inspect and then opens the compliance page for it. The company
 * list comes from a provider that sorts it by name; render() narrows it by the hidden ids, the
 * search text and the user's access, and shows one of three stacked pages: loading, message or
 * list. Changes to the list, the access context or the search text all lead back to render(),
 * which works out the page afresh from the current state. A click makes the company the active one
 * in the shared access context, clears the selected property and unit, and routes on.
 */
#include "presentation/features/exports_authority/exports_authority_screen.h"

#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/routing/app_router.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>

namespace vemlok {
namespace authority {

// Ids are compared whole against the fixed list, while the two words hide a company wherever they
// occur in its id or name. Case is ignored, so a company named "Privata Hem" is hidden whatever
// its id is.
bool isVisibleForAuthority(const CompanyRecord& company) {
    static const QStringList hiddenIds = {
        QStringLiteral("company_stub"),      QStringLiteral("company_new"),
        QStringLiteral("company_old"),       QStringLiteral("company_privata"),
        QStringLiteral("company_myndighet"), QStringLiteral("master_admin")};
    const QString id = company.id.toLower();
    const QString name = company.name.toLower();
    if (hiddenIds.contains(id))
        return false;
    for (const QString& word : {QStringLiteral("myndighet"), QStringLiteral("privat")})
        if (id.contains(word) || name.contains(word))
            return false;
    return true;
}

// An empty query matches every visible company. Otherwise the lowered text is sought in name and
// id joined by a space, so "nord c1" finds the company "Bo Nord" with id "c17". The query is not
// trimmed here; the screen does that before it calls. The order of the input is kept.
QList<CompanyRecord> visibleAuthorityCompanies(const QList<CompanyRecord>& companies, const QString& query) {
    const QString wanted = query.toLower();
    QList<CompanyRecord> visible;
    for (const CompanyRecord& company : companies)
        if (isVisibleForAuthority(company) &&
            (wanted.isEmpty() || (company.name + QLatin1Char(' ') + company.id).toLower().contains(wanted)))
            visible.append(company);
    return visible;
}

// Asks for the permission within this one company, so a user may pass for some companies in the
// list and not for others.
bool mayInspect(const RbacContext& context, const CompanyRecord& company) {
    return can(context, QStringLiteral("exports.authority"), {.companyId = company.id});
}

// Returns whether the active company changed, which decides the message shown. The property and
// unit are cleared in both cases, so a selection made earlier does not follow along to the page
// opened next.
bool switchCompany(ProviderContainer& container, const CompanyRecord& company) {
    const RbacContextPtr context = container.read(rbacProvider);
    const auto clearSelection = [&container] {
        const auto session = container.read(sessionContextProvider.notifier());
        session->setProperty(std::nullopt);
        session->setUnit(std::nullopt);
    };
    if (context->companyId == company.id) {
        clearSelection();
        return false;
    }
    // Collects the ids in the order current company, those already allowed, chosen company,
    // without blanks or repeats. Current "a", allowed "b" and " a " and chosen "c" give "a", "b",
    // "c". Keeping the old ones lets the user switch back afterwards.
    QStringList allowed;
    for (const QString& raw :
         QStringList{context->companyId} + context->companyIds + QStringList{company.id}) {
        const QString id = raw.trimmed();
        if (!id.isEmpty() && !allowed.contains(id))
            allowed.append(id);
    }
    // The context is shared as const, so a new one is put in its place instead of changing it.
    // Role and permitted properties are carried over; switching company does not widen them.
    container.read(rbacProvider.notifier())
        ->setState(std::make_shared<const RbacContext>(
            RbacContext{.role = context->role,
                        .companyId = company.id,
                        .companyIds = allowed,
                        .permittedPropertyIds = context->permittedPropertyIds}));
    clearSelection();
    return true;
}

QString switchMessage(const CompanyRecord& company, bool switched) {
    return switched ? QStringLiteral("Öppnar Zezavovazar för ") + company.name + QLatin1Char('.')
                    : company.name + QStringLiteral(" är redan aktivt – visar Zezavovazar.");
}

// The companies shown, and which one is active.
class CompanyListModel final : public QAbstractListModel {
public:
    enum Roles { idRole = Qt::UserRole + 1, activeRole };

    // The list and the active id are replaced within one reset, so the view never paints new
    // companies with the old marking. A reset also drops the view's current item and selection.
    void show(QList<CompanyRecord> companies, QString activeId) {
        beginResetModel();
        m_companies = std::move(companies);
        m_activeId = std::move(activeId);
        endResetModel();
    }

    // The row must lie within the list, as it is not checked here. The reference is good only
    // until the next show() replaces the companies.
    const CompanyRecord& company(int row) const { return m_companies[row]; }

    // A valid parent is one of the companies, which have no children; only the root has rows.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_companies.size());
    }

    // Serves the raw name for display; the delegate prepares it for painting. Roles not handled
    // here give an empty value, which leaves the view at its defaults.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_companies.size())
            return {};
        const CompanyRecord& company = m_companies[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return company.name;
        case idRole:
            return company.id;
        case activeRole:
            return company.id == m_activeId;
        default:
            return {};
        }
    }

private:
    QList<CompanyRecord> m_companies;
    QString m_activeId;
};

namespace {

// A bordered card: the name in bold (cut with an ellipsis), the id small and grey, "Aktiv" at the right.
class CompanyTileDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Each row is 68 pixels high, of which paint() leaves 4.5 free above and below: the card is 59
    // high, with 9 pixels between neighbouring cards.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), 68};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Pen, brush, font and render hint are all changed below. The view uses the same painter
        // for the other rows, so its state is restored at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The half pixels put the one pixel wide border on pixel centres, which keeps its straight
        // edges sharp with antialiasing on.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 4.5, -0.5, -4.5);
        painter->setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
        painter->setBrush(option.state & QStyle::State_MouseOver ? QColor(0xF5, 0xF5, 0xF5)
                                                                 : QColor(Qt::white));
        painter->drawRoundedRect(card, 12, 12);
        const bool active = index.data(CompanyListModel::activeRole).toBool();
        // Ten pixels off the top and bottom of the 59 pixel card leave 39 for the text: the name
        // gets the upper 19.5 and the id the lower 19.5.
        QRectF text = card.adjusted(16, 10, -16, -10);
        if (active) {
            QFont pillFont = textStyleFont(TextStyle::labelSmall);
            pillFont.setBold(true);
            const QString pill = QStringLiteral("Aktiv");
            // The pill follows the width of its text plus 10 pixels on each side. At a height of
            // 24, the corner radius of 12 makes its ends half circles.
            const qreal width = QFontMetricsF(pillFont).horizontalAdvance(pill) + 20;
            const QRectF pillRect(card.right() - 16 - width, card.center().y() - 12, width, 24);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xE8, 0xF5, 0xE9));
            painter->drawRoundedRect(pillRect, 12, 12);
            painter->setPen(QColor(0x2E, 0x7D, 0x32));
            painter->setFont(pillFont);
            painter->drawText(pillRect, Qt::AlignCenter, pill);
            // Has to happen before the name is cut below, so that the ellipsis falls 12 pixels
            // left of the pill instead of under it.
            text.setRight(pillRect.left() - 12);
        }
        QFont nameFont = textStyleFont(TextStyle::titleSmall);
        nameFont.setBold(true);
        painter->setFont(nameFont);
        painter->setPen(QColor(0x1A, 0x1A, 0x1A));
        const QString name = QFontMetricsF(nameFont).elidedText(shownText(index.data().toString()),
                                                                Qt::ElideRight, text.width());
        painter->drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2),
                          Qt::AlignLeft | Qt::AlignVCenter, name);
        painter->setFont(textStyleFont(TextStyle::bodySmall));
        painter->setPen(QColor(0x75, 0x75, 0x75));
        painter->drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(CompanyListModel::idRole).toString());
        painter->restore();
    }
};

} // namespace
} // namespace authority

const Provider<std::shared_ptr<CompanyStore>> authorityCompanyStoreProvider(
    QStringLiteral("authorityCompanyStoreProvider"), [](Ref& ref) -> std::shared_ptr<CompanyStore> {
        return std::make_shared<CompanyStore>(createCommitApiClient(ref, companyStoreTimeouts),
                                              ref.read(preferenceStoreProvider));
    });

const FutureProvider<QList<CompanyRecord>> authorityCompanyListProvider =
    FutureProvider<QList<CompanyRecord>>(
        QStringLiteral("authorityCompanyListProvider"),
        [](Ref& ref) -> Task<QList<CompanyRecord>> {
            // Watched, so a new store leads to a new fetch. The local pointer also keeps the store
            // alive while the coroutine waits for the answer.
            const auto store = ref.watch(authorityCompanyStoreProvider);
            QList<CompanyRecord> companies = co_await store->listCompanies();
            // Plain string comparison, so capitals sort before small letters: "Zeta" comes before
            // "alfa". Companies with the same name keep the order in which the store listed them.
            std::stable_sort(companies.begin(), companies.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; });
            co_return companies;
        })
        .autoDispose();

ExportsAuthorityScreen::ExportsAuthorityScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_search(new QLineEdit)
    , m_states(new QStackedWidget)
    , m_message(makeTextLabel(QString(), TextStyle::bodyMedium))
    , m_detail(makeTextLabel(QString(), TextStyle::bodySmall))
    , m_list(new QListView)
    , m_model(new authority::CompanyListModel) {
    setObjectName(QStringLiteral("authorityScreen"));
    // A view does not take ownership of its model, so the screen becomes the parent that deletes
    // it. The delegate below is given the list as its parent for the same reason.
    m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(makeTextLabel(QStringLiteral("Tillsyn – Företag"), TextStyle::titleLarge));
    layout->addWidget(makeTextLabel(QStringLiteral("Välj företag"), TextStyle::headlineSmall, QFont::Bold));
    QLabel* intro =
        makeTextLabel(QStringLiteral("Sliden är framtagen för tillsynsmyndigheter. Välj företaget du ska "
                                     "granska så öppnas deras bestånd."),
                      TextStyle::bodyMedium);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: #616161;"));
    layout->addWidget(intro);
    m_search->setObjectName(QStringLiteral("authoritySearch"));
    m_search->setPlaceholderText(QStringLiteral("Sök företag (namn eller ID)"));
    m_search->addAction(materialIcon(QStringLiteral("search"), QColor(0x61, 0x61, 0x61)),
                        QLineEdit::LeadingPosition);
    layout->addWidget(m_search);
    auto* loading = makeTextLabel(QStringLiteral("Hämtar företag…"), TextStyle::bodyMedium);
    loading->setAlignment(Qt::AlignCenter);
    auto* messagePage = new QWidget;
    auto* messageLayout = new QVBoxLayout(messagePage);
    m_message->setObjectName(QStringLiteral("authorityMessage"));
    m_detail->setObjectName(QStringLiteral("authorityDetail"));
    m_detail->setStyleSheet(QStringLiteral("color: #757575;"));
    m_detail->setWordWrap(true);
    m_message->setWordWrap(true);
    messageLayout->addWidget(m_message);
    messageLayout->addWidget(m_detail);
    messageLayout->addStretch();
    m_list->setObjectName(QStringLiteral("authorityCompanies"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new authority::CompanyTileDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The order of these three pages matters: render() picks them by index, 0 for loading, 1 for
    // the message and 2 for the list.
    m_states->addWidget(loading);
    m_states->addWidget(messagePage);
    m_states->addWidget(m_list);
    layout->addWidget(m_states, 1);

    // Typing only filters the list already fetched; no new request is made. Since the text is
    // trimmed, a query of spaces counts as empty.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text.trimmed();
        render();
    });
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { open(m_model->company(index.row())); });
    auto* shortcut = new QShortcut(QKeySequence::Refresh, this);
    connect(shortcut, &QShortcut::activated, this, [this] { refresh(); });
    // Both providers matter to the result: the first supplies the companies, the second decides
    // which of them may be shown and which one is marked as active.
    const auto rerender = [this](const auto&) { render(); };
    m_ref->listen(authorityCompanyListProvider, rerender);
    m_ref->listen(rbacProvider, rerender);
    // Sets the first page from whatever state the providers are in now, without waiting for a
    // change.
    render();
}

ExportsAuthorityScreen::~ExportsAuthorityScreen() = default;

// Reached through the platform's refresh key. It does not draw anything itself; the listener set
// up in the constructor calls render() when the provider changes.
void ExportsAuthorityScreen::refresh() {
    m_container.invalidate(authorityCompanyListProvider);
}

void ExportsAuthorityScreen::render() {
    const AsyncValue<QList<CompanyRecord>> list = m_ref->read(authorityCompanyListProvider);
    // The error page is only for when there is no list at all. If a list is still held beside the
    // error, it stays in use and the error is not shown.
    if (list.hasError() && !list.hasValue()) {
        m_message->setText(QStringLiteral("Kunde inte hämta företagen."));
        m_detail->setText(failureText(list.error()));
        m_states->setCurrentIndex(1);
        return;
    }
    if (!list.hasValue()) {
        m_states->setCurrentIndex(0);
        return;
    }
    // Only the companies the user acts for: the backend refuses the others' registers.
    const RbacContextPtr access = m_ref->read(rbacProvider);
    QList<CompanyRecord> visible = authority::visibleAuthorityCompanies(list.value(), m_query);
    // Done here and not in the model, so a company the user may not inspect never becomes a row
    // that can be clicked.
    visible.removeIf([&](const CompanyRecord& company) { return !authority::mayInspect(*access, company); });
    // Also reached when companies were fetched but none passed the filters. With a search text the
    // message quotes it; without one it says that none could be listed.
    if (visible.isEmpty()) {
        m_message->setText(m_query.isEmpty() ? QStringLiteral("Inga företag kunde listas just nu.")
                                             : QStringLiteral("Inga företag matchade \"") + m_query +
                                                   QStringLiteral("\"."));
        m_detail->setText(QStringLiteral("Kontrollera stavningen eller uppdatera listan."));
        m_states->setCurrentIndex(1);
        return;
    }
    // The active id comes from the same access context as the filter above, so the "Aktiv" mark
    // and the rows belong together.
    m_model->show(visible, access->companyId);
    m_states->setCurrentIndex(2);
}

void ExportsAuthorityScreen::open(const CompanyRecord& company) {
    const bool switched = authority::switchCompany(m_container, company);
    showSnackBar(this, authority::switchMessage(company, switched));
    // Comes after the switch, so the compliance page opens with the chosen company active and the
    // old selection cleared.
    goTo(m_container, QStringLiteral("/compliance"));
}

} // namespace vemlok
