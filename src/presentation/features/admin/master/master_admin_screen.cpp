/*
 * Builds the master administrator's screen and runs the work behind it: loading companies,
 * selecting one, and changing its administrators through a company store and a user store. The
 * members hold the state and render() copies it to the widgets, so handlers change members first
 * and redraw afterwards. A finished company load goes to syncSelection(), which settles filter and
 * selection and starts loadAdmins() when the company is another one or was asked for by id. Most
 * writes go through runOperation(), whose caller sets a busy member beforehand and clears it in
 * the operation's finish step.
 */
#include "presentation/features/admin/master/master_admin_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/features/admin/quick_commands/quick_commands_admin_screen.h"
#include "presentation/features/admin/users/admin_console_rules.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/sign_out.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/config/master_admin_email.h"
#include "shared/services/network/commit_api_dio.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

namespace vemlok {
namespace {

// Compared with > in placePanes(): at 900 the panes are stacked, from 901 they stand side by side.
constexpr int wideLayoutWidth = 900;

QToolButton* iconButton(const QString& icon, const QString& toolTip, const QString& objectName) {
    QToolButton* button = makeIconButton(toolTip);
    button->setObjectName(objectName);
    button->setIcon(materialIcon(icon, QColor(0x1c, 0x1b, 0x1f)));
    return button;
}

// Kind buttons side by side, exactly one checked; ids are the kinds' places.
QButtonGroup* kindButtons(QBoxLayout* row, QWidget* owner, CompanyKind checked, const QString& prefix) {
    // The group does not own the chips, it only keeps one of them checked and maps them to ids. It
    // is deleted with its owner, while the chips belong to the widget that holds the row.
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    for (CompanyKind kind : allCompanyKinds) {
        QPushButton* chip = makeChip(companyKindLabel(kind));
        // Uses the enumeration's number, so the authority chip of the filter is "companyFilter_2".
        // Reordering CompanyKind would change these names and the button ids with them.
        chip->setObjectName(prefix + QString::number(int(kind)));
        chip->setChecked(kind == checked);
        group->addButton(chip, int(kind));
        row->addWidget(chip);
    }
    row->addStretch();
    return group;
}

QScrollArea* scrollFor(QWidget* content) {
    auto* scroll = new QScrollArea;
    // The content follows the width of the viewport, which is what lets the horizontal scroll bar
    // stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With null the area starts empty; the constructor uses that for the detail area, which
    // placePanes() fills when the screen is wide.
    if (content)
        scroll->setWidget(content);
    return scroll;
}

// What the dialog hands back. The id is trimmed and lower-cased but does not have the mark of its
// kind yet; promptCreateCompany() adds that.
struct NewCompany {
    CompanyKind kind;
    QString id;
    QString name;
};

// Asks for the name, id and kind of a new company and closes through its route: with a NewCompany
// when both checks pass, with no value on cancel. It writes nothing itself, so the caller has to
// start the creation.
class CreateCompanyDialog final : public DialogFrame {
public:
    CreateCompanyDialog(CompanyKind kind, OverlayRoute<NewCompany> route)
        : DialogFrame(QStringLiteral("Skapa företag"))
        , m_name(new TextField(QStringLiteral("Företagsnamn")))
        , m_id(new TextField(QStringLiteral("Företags-ID (t.ex. mitt_bolag)"))) {
        setObjectName(QStringLiteral("createCompanyDialog"));
        setFixedWidth(420);
        m_name->setObjectName(QStringLiteral("newCompanyName"));
        m_id->setObjectName(QStringLiteral("newCompanyId"));
        addContent(m_name);
        addContent(m_id);
        QLabel* help = makeTextLabel(QStringLiteral("Gemener, siffror, bindestreck eller underscore"),
                                     TextStyle::bodySmall);
        addContent(help);
        auto* kinds = new QWidget;
        auto* kindRow = new QHBoxLayout(kinds);
        kindRow->setContentsMargins(0, 0, 0, 0);
        addContent(makeTextLabel(QStringLiteral("Kategori"), TextStyle::labelLarge));
        // The kind passed in is checked from the start and the group is exclusive, so there is a
        // checked id to read when the dialog is confirmed.
        m_kinds = kindButtons(kindRow, this, kind, QStringLiteral("newCompanyKind_"));
        addContent(kinds);
        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("createCompanyCancel"));
        connect(cancel, &QPushButton::clicked, this, [route] { route.pop(); });
        QPushButton* create = addAction(QStringLiteral("Skapa"), ButtonKind::filled);
        create->setObjectName(QStringLiteral("createCompanyConfirm"));
        connect(create, &QPushButton::clicked, this, [this, route] {
            // Both fields are checked before the decision, so two wrong entries show two messages
            // at once. A value that passes sets an empty text, which also clears the message of an
            // earlier try.
            m_name->setErrorText(companyNameError(m_name->text()));
            m_id->setErrorText(companyIdError(m_id->text()));
            if (!m_name->errorText().isEmpty() || !m_id->errorText().isEmpty())
                return;
            // The button id is the kind's number and is cast straight back. The texts are trimmed
            // here because the checks trimmed them too: " mitt_bolag " passes and is returned as
            // "mitt_bolag".
            route.pop(NewCompany{CompanyKind(m_kinds->checkedId()), m_id->text().trimmed().toLower(),
                                 m_name->text().trimmed()});
        });
        // Queued, so the focus is set from the event loop after the constructor has returned. The
        // line edit is the receiver, so Qt drops the call if the dialog is deleted first.
        QMetaObject::invokeMethod(m_name->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    }

private:
    TextField* m_name;
    TextField* m_id;
    QButtonGroup* m_kinds = nullptr;
};

// Asks for a new password for one user and returns it through the route, or no value on cancel.
// Changing the account is left to promptPasswordReset().
class PasswordResetDialog final : public DialogFrame {
public:
    PasswordResetDialog(const AuthUserRecord& user, OverlayRoute<QString> route)
        : DialogFrame(QStringLiteral("Byt lösenord för ") + userLabel(user))
        , m_password(new PasswordFormField(
              QStringLiteral("Nytt lösenord (minst 4 tecken)"), [](const QString& text) {
                  // Counts without surrounding spaces, in step with the trimmed text the dialog
                  // returns: "  ab " counts as 2 and is refused.
                  return text.trimmed().size() < 4 ? QStringLiteral("Minst 4 tecken krävs") : QString();
              })) {
        setObjectName(QStringLiteral("passwordResetDialog"));
        m_password->setObjectName(QStringLiteral("passwordResetField"));
        addContent(m_password);
        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("passwordResetCancel"));
        connect(cancel, &QPushButton::clicked, this, [route] { route.pop(); });
        QPushButton* update = addAction(QStringLiteral("Uppdatera"), ButtonKind::filled);
        update->setObjectName(QStringLiteral("passwordResetConfirm"));
        connect(update, &QPushButton::clicked, this, [this, route] {
            // A refused password leaves the dialog open, because the route is popped only after
            // the check passes.
            if (m_password->validate())
                route.pop(m_password->text().trimmed());
        });
    }

private:
    PasswordFormField* m_password;
};

// Names the original account by its display name, or by its e-mail address when the name is
// missing or blank. Without an address the account counts as not chosen, even if a name is stored.
QString originalAccountText(const CompanyRecord& company) {
    const QString email = company.originalAdminEmail.value_or(QString()).trimmed();
    if (email.isEmpty())
        return QStringLiteral("Originalkonto: inte valt ännu");
    const QString name = company.originalAdminDisplayName.value_or(QString()).trimmed();
    // Reading the optional name directly is allowed in the last branch: a name that is not blank
    // can only have come from a set value.
    return QStringLiteral("Originalkonto: ") + (name.isEmpty()
                                                    ? company.originalAdminEmail.value_or(QString())
                                                    : *company.originalAdminDisplayName);
}

} // namespace

// Sets up the members that later steps rely on. The master address is lower-cased once here
// because companyAdmins() and createAdmin() compare it with lower-cased addresses.
MasterAdminScreen::MasterAdminScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_companyStore(std::make_shared<CompanyStore>(createCommitApiClient(container, companyStoreTimeouts),
                                                    container.read(preferenceStoreProvider)))
    , m_userStore(std::make_shared<AuthUserStore>(createCommitApiClient(container, companyStoreTimeouts)))
    , m_masterAddress(masterAdminEmail().toLower()) {
    setObjectName(QStringLiteral("masterAdminScreen"));
    auto* master = new QWidget;
    m_body = new QStackedWidget;
    m_loadingView = new QWidget;
    auto* loading = new QVBoxLayout(m_loadingView);
    loading->addWidget(new ProgressCircle(32, 3), 0, Qt::AlignCenter);

    m_emptyView = new QWidget;
    m_emptyView->setObjectName(QStringLiteral("noCompaniesView"));
    auto* empty = new QVBoxLayout(m_emptyView);
    empty->addStretch();
    empty->addWidget(makeTextLabel(QStringLiteral("Inga företag hittades."), TextStyle::bodyLarge), 0,
                     Qt::AlignCenter);
    m_emptyCreate = makeButton(ButtonKind::filled, QStringLiteral("Skapa företag"));
    m_emptyCreate->setObjectName(QStringLiteral("emptyCreateCompany"));
    connect(m_emptyCreate, &QPushButton::clicked, this, [this] { promptCreateCompany().detach(); });
    // The empty view also appears when the first load fails, since the list is still empty then,
    // so it offers another try beside creating a company.
    QPushButton* retry = makeButton(ButtonKind::outlined, QStringLiteral("Försök igen"));
    retry->setObjectName(QStringLiteral("retryCompanies"));
    connect(retry, &QPushButton::clicked, this, [this] { loadCompanies().detach(); });
    auto* emptyButtons = new QHBoxLayout;
    emptyButtons->addStretch();
    emptyButtons->addWidget(m_emptyCreate);
    emptyButtons->addWidget(retry);
    emptyButtons->addStretch();
    empty->addLayout(emptyButtons);
    empty->addStretch();

    // Both panes must exist before placePanes() and render() run below, as these use their widgets
    // without testing for null.
    m_companyPane = makeCompanyPane();
    m_detail = makeDetailPane();
    m_detailScroll = scrollFor(nullptr);
    m_detailScroll->setObjectName(QStringLiteral("masterDetailScroll"));
    m_panes = new QWidget;
    m_panes->setObjectName(QStringLiteral("masterPanes"));
    m_panesLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_panes);
    m_panesLayout->setContentsMargins(16, 16, 16, 16);
    m_panesLayout->setSpacing(16);
    m_panesScroll = scrollFor(m_panes);
    m_panesScroll->setObjectName(QStringLiteral("masterPanesScroll"));
    m_body->addWidget(m_loadingView);
    m_body->addWidget(m_emptyView);
    m_body->addWidget(m_panesScroll);

    auto* masterLayout = new QVBoxLayout(master);
    masterLayout->setContentsMargins(0, 0, 0, 0);
    masterLayout->setSpacing(0);
    masterLayout->addWidget(makeAppBar());
    masterLayout->addWidget(m_body, 1);

    // The master page goes in first and so has index 0, which openQuickCommands() relies on when
    // it returns.
    m_pages = new QStackedWidget;
    m_pages->addWidget(master);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // The final width is not known yet; resizeEvent() chooses the arrangement again once the
    // screen has its size.
    placePanes();
    render();
    loadCompanies().detach();
}

MasterAdminScreen::~MasterAdminScreen() = default;

QWidget* MasterAdminScreen::makeAppBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("masterAppBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 8, 8, 8);
    QLabel* title = makeTextLabel(QStringLiteral("Administratörshantering"), TextStyle::titleLarge);
    title->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(title, 1);
    QToolButton* quick = iconButton(QStringLiteral("bolt"), QStringLiteral("Globala kortkommandon"),
                                    QStringLiteral("openQuickCommands"));
    connect(quick, &QToolButton::clicked, this, &MasterAdminScreen::openQuickCommands);
    QToolButton* signOut =
        iconButton(QStringLiteral("logout"), QStringLiteral("Logga ut"), QStringLiteral("masterSignOut"));
    connect(signOut, &QToolButton::clicked, this, [this] { signOutToLogin(m_container, this).detach(); });
    layout->addWidget(quick);
    layout->addWidget(signOut);
    return bar;
}

// Opens the quick commands as a second page on top of the master page, which stays alive with its
// selection and its typed text. A new page is made for each visit and removed when it asks to go
// back.
void MasterAdminScreen::openQuickCommands() {
    auto* page = new QuickCommandsAdminScreen(m_container);
    connect(page, &QuickCommandsAdminScreen::backRequested, this, [this, page] {
        m_pages->setCurrentIndex(0);
        m_pages->removeWidget(page);
        // removeWidget() takes the page out of the stack without deleting it. The deletion is
        // deferred because this runs inside a signal the page itself is sending.
        page->deleteLater();
    });
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
}

// Builds the left pane: heading buttons, kind filter, search field and company list. The handlers
// store what was chosen and call syncSelection(), and the list itself is filled in
// renderCompanies().
QWidget* MasterAdminScreen::makeCompanyPane() {
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("companyPane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->addWidget(makeTextLabel(QStringLiteral("Företag"), TextStyle::titleMedium, QFont::Bold), 1);
    m_createCompany = iconButton(QStringLiteral("add_business"), QStringLiteral("Skapa företag"),
                                 QStringLiteral("createCompany"));
    connect(m_createCompany, &QToolButton::clicked, this, [this] { promptCreateCompany().detach(); });
    QToolButton* refresh = iconButton(QStringLiteral("refresh"), QStringLiteral("Uppdatera lista"),
                                      QStringLiteral("refreshCompanies"));
    connect(refresh, &QToolButton::clicked, this, [this] { loadCompanies().detach(); });
    heading->addWidget(m_createCompany);
    heading->addWidget(refresh);
    layout->addLayout(heading);

    auto* filters = new QHBoxLayout;
    filters->setSpacing(6);
    m_filterButtons = kindButtons(filters, this, m_filter, QStringLiteral("companyFilter_"));
    // idClicked comes from the user's clicks and not from setChecked(), so renderCompanies() can
    // check the right chip without starting this handler again.
    connect(m_filterButtons, &QButtonGroup::idClicked, this, [this](int id) {
        m_filter = CompanyKind(id);
        syncSelection();
    });
    layout->addLayout(filters);

    m_searchField = new TextField(QStringLiteral("Sök företag"));
    m_searchField->setObjectName(QStringLiteral("companySearch"));
    QAction* clear = m_searchField->lineEdit()->addAction(
        materialIcon(QStringLiteral("clear"), QColor(0x49, 0x45, 0x4f)), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clearCompanySearch"));
    clear->setToolTip(QStringLiteral("Rensa"));
    clear->setVisible(false);
    // Only empties the field; the textChanged handler below stores the new text, hides this button
    // and updates the list.
    connect(clear, &QAction::triggered, this, [this] { m_searchField->setText(QString()); });
    connect(m_searchField, &TextField::textChanged, this, [this, clear](const QString& text) {
        // Kept as typed. filteredCompanies() trims it, so text of spaces alone filters nothing,
        // and the clear button stays hidden for it as well.
        m_search = text;
        clear->setVisible(!text.trimmed().isEmpty());
        syncSelection();
    });
    layout->addWidget(m_searchField);

    m_companyList = new ActionRowList;
    m_companyList->setObjectName(QStringLiteral("companyList"));
    m_companyList->setFitsContents(true, 400);
    // The row number is a place in m_shownCompanies, so that list and the rows must be replaced
    // together, as renderCompanies() does. The click itself does not select; loadAdmins() does
    // that once the company's users have arrived.
    connect(m_companyList, &ActionRowList::rowClicked, this,
            [this](int row) { loadAdmins(m_shownCompanies.at(row)).detach(); });
    m_noCompanies = makeTextLabel(QString(), TextStyle::bodyMedium);
    m_noCompanies->setObjectName(QStringLiteral("noShownCompanies"));
    layout->addWidget(m_companyList);
    layout->addWidget(m_noCompanies);
    layout->addStretch();
    return pane;
}

// Builds the right pane with two alternatives: a hint for when nothing is selected, and the cards
// for company, form and administrators. renderDetail() shows one and hides the other.
QWidget* MasterAdminScreen::makeDetailPane() {
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("detailPane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    QFrame* none = makeCard();
    auto* noneLayout = new QVBoxLayout(none);
    noneLayout->addWidget(makeTextLabel(QStringLiteral("Välj ett företag för att hantera administratörer."),
                                        TextStyle::bodyMedium));
    m_noSelection = none;
    layout->addWidget(none);

    m_selectionCards = new QWidget;
    auto* cards = new QVBoxLayout(m_selectionCards);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);

    QFrame* company = makeCard();
    auto* companyLayout = new QVBoxLayout(company);
    m_companyName = makeTextLabel(QString(), TextStyle::titleLarge);
    m_companyName->setObjectName(QStringLiteral("selectedCompanyName"));
    m_companyId = makeTextLabel(QString(), TextStyle::bodyMedium);
    m_companyId->setObjectName(QStringLiteral("selectedCompanyId"));
    m_originalAccount = makeTextLabel(QString(), TextStyle::bodyMedium);
    m_originalAccount->setObjectName(QStringLiteral("selectedCompanyOriginal"));
    m_deleteCompany = makeButton(ButtonKind::outlined, QStringLiteral("Ta bort företag"));
    m_deleteCompany->setObjectName(QStringLiteral("deleteCompany"));
    m_deleteCompany->setStyleSheet(QStringLiteral("color: #d32f2f; border-color: #d32f2f;"));
    // Hands over a copy of the selected company, so the question and the deletion concern the same
    // company even if the selection changes while the dialog is open.
    connect(m_deleteCompany, &QPushButton::clicked, this, [this] {
        if (m_selected)
            confirmDeleteCompany(*m_selected).detach();
    });
    for (QWidget* child : std::initializer_list<QWidget*>{m_companyName, m_companyId, m_originalAccount})
        companyLayout->addWidget(child);
    companyLayout->addWidget(m_deleteCompany, 0, Qt::AlignLeft);
    cards->addWidget(company);

    QFrame* form = makeCard();
    auto* formLayout = new QVBoxLayout(form);
    formLayout->addWidget(
        makeTextLabel(QStringLiteral("Lägg till administratör"), TextStyle::titleMedium, QFont::Bold));
    m_adminEmail = new TextField(QStringLiteral("E-post"));
    m_adminEmail->setObjectName(QStringLiteral("adminEmail"));
    m_adminName = new TextField(QStringLiteral("Namn (valfritt)"));
    m_adminName->setObjectName(QStringLiteral("adminName"));
    m_adminPassword = new PasswordFormField(QStringLiteral("Lösenord (minst 4 tecken)"), newPasswordError);
    m_adminPassword->setObjectName(QStringLiteral("adminPassword"));
    m_saveAdmin = makeButton(ButtonKind::filled, QStringLiteral("Spara administratör"));
    m_saveAdmin->setObjectName(QStringLiteral("saveAdmin"));
    connect(m_saveAdmin, &QPushButton::clicked, this, [this] { createAdmin().detach(); });
    m_adminNote = makeTextLabel(QString(), TextStyle::bodySmall);
    m_adminNote->setObjectName(QStringLiteral("adminNote"));
    m_adminNote->setStyleSheet(QStringLiteral("color: gray;"));
    for (QWidget* child : std::initializer_list<QWidget*>{m_adminEmail, m_adminName, m_adminPassword})
        formLayout->addWidget(child);
    formLayout->addWidget(m_saveAdmin, 0, Qt::AlignLeft);
    formLayout->addWidget(m_adminNote);
    cards->addWidget(form);

    QFrame* admins = makeCard();
    auto* adminsLayout = new QVBoxLayout(admins);
    auto* adminsHeading = new QHBoxLayout;
    adminsHeading->addWidget(
        makeTextLabel(QStringLiteral("Administratörer"), TextStyle::titleMedium, QFont::Bold));
    m_adminsBusy = new ProgressCircle(16, 2);
    adminsHeading->addWidget(m_adminsBusy);
    adminsHeading->addStretch();
    m_refreshAdmins =
        iconButton(QStringLiteral("refresh"), QStringLiteral("Uppdatera"), QStringLiteral("refreshAdmins"));
    connect(m_refreshAdmins, &QToolButton::clicked, this, [this] { loadAdmins().detach(); });
    adminsHeading->addWidget(m_refreshAdmins);
    adminsLayout->addLayout(adminsHeading);
    m_noAdmins = makeTextLabel(QStringLiteral("Inga administratörer registrerade för detta bolag."),
                               TextStyle::bodyMedium);
    m_noAdmins->setObjectName(QStringLiteral("noAdmins"));
    m_adminList = new ActionRowList;
    m_adminList->setObjectName(QStringLiteral("adminList"));
    m_adminList->setFitsContents(true);
    // The row is a place in m_admins and the action is one of the names set in renderDetail().
    // "remove" has no test of its own and is the last branch, so a new action needs a branch
    // before it, or it would ask to remove the user.
    connect(m_adminList, &ActionRowList::actionTriggered, this, [this](int row, const QString& action) {
        // A copy, because a reload can replace m_admins while the dialog for this user is open.
        const AuthUserRecord user = m_admins.at(row);
        if (action == QLatin1String("original"))
            setOriginalAdmin(user).detach();
        else if (action == QLatin1String("password"))
            promptPasswordReset(user).detach();
        else
            removeAdmin(user).detach();
    });
    adminsLayout->addWidget(m_noAdmins);
    adminsLayout->addWidget(m_adminList);
    cards->addWidget(admins);
    layout->addWidget(m_selectionCards);
    layout->addStretch();
    return pane;
}

void MasterAdminScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanes();
}

// Side by side, the details scroll by themselves; one above the other, the whole column scrolls.
void MasterAdminScreen::placePanes() {
    const bool wide = width() > wideLayoutWidth;
    // Resizing within the same arrangement changes nothing, so the panes move only when the width
    // crosses the limit.
    if (wide == m_wide)
        return;
    m_wide = wide;
    // Removing a widget the layout does not hold has no effect, so all three are taken out without
    // asking which arrangement was in use.
    m_panesLayout->removeWidget(m_companyPane);
    m_panesLayout->removeWidget(m_detailScroll);
    m_panesLayout->removeWidget(m_detail);
    // The detail pane belongs to the scroll area while it is set there. It has to be taken back
    // before it can stand directly in the layout.
    if (m_detailScroll->widget() == m_detail)
        m_detailScroll->takeWidget();
    if (wide) {
        m_panesLayout->setDirection(QBoxLayout::LeftToRight);
        // A fixed width sets both the minimum and the maximum; the narrow branch has to reset
        // both, or the pane would stay 280 wide.
        m_companyPane->setFixedWidth(280);
        m_detailScroll->setWidget(m_detail);
        m_detailScroll->show();
        m_panesLayout->addWidget(m_companyPane);
        m_panesLayout->addWidget(m_detailScroll, 1);
        // The outer bar is off here so that the long detail pane scrolls in its own area and the
        // company list stays in view.
        m_panesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        m_panesLayout->setDirection(QBoxLayout::TopToBottom);
        m_companyPane->setMinimumWidth(0);
        m_companyPane->setMaximumWidth(QWIDGETSIZE_MAX);
        m_detailScroll->hide();
        m_panesLayout->addWidget(m_companyPane);
        m_panesLayout->addWidget(m_detail);
        // Qt hides a widget when its parent changes, as takeWidget() does, so the pane has to be
        // shown again.
        m_detail->show();
        m_panesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

// Redraws the whole screen from the members and starts no load, so it can be called after any
// change of state. Callers that change a busy member must call it for the buttons to follow.
void MasterAdminScreen::render() {
    // A running load comes first, then an empty list. The test uses all companies and not the
    // filtered ones, so a filter or search without hits keeps the panes, and with them the
    // controls to undo it.
    m_body->setCurrentWidget(m_loadingCompanies      ? m_loadingView
                             : m_companies.isEmpty() ? m_emptyView
                                                     : m_panesScroll);
    setButtonBusy(m_emptyCreate, m_creatingCompany, 16, 2);
    m_emptyCreate->setEnabled(!m_creatingCompany);
    m_createCompany->setEnabled(!m_creatingCompany);
    renderCompanies();
    renderDetail();
}

void MasterAdminScreen::renderCompanies() {
    // The filter can change without a click, when syncSelection() follows an asked company of
    // another kind, so the chip is set from the member.
    if (QAbstractButton* checked = m_filterButtons->button(int(m_filter)))
        checked->setChecked(true);
    // Kept as a member because the click handler finds the company by its row in this list.
    m_shownCompanies = filteredCompanies(m_companies, m_filter, m_search);
    QList<ActionRow> rows;
    rows.reserve(m_shownCompanies.size());
    for (const CompanyRecord& company : m_shownCompanies)
        rows.append({.title = company.name,
                     .subtitle = company.id,
                     .subtitleLines = 1,
                     .highlighted = m_selected && m_selected->id == company.id});
    m_companyList->setRows(std::move(rows));
    m_companyList->setVisible(!m_shownCompanies.isEmpty());
    m_noCompanies->setVisible(m_shownCompanies.isEmpty());
    // An empty result has two causes: with no search text the category has no companies, otherwise
    // the search found none.
    m_noCompanies->setText(m_search.trimmed().isEmpty() ? QStringLiteral("Inga bolag i denna kategori.")
                                                        : QStringLiteral("Inga träffar på sökningen."));
}

void MasterAdminScreen::renderDetail() {
    m_noSelection->setVisible(!m_selected);
    m_selectionCards->setVisible(m_selected.has_value());
    // The cards are hidden by now, so their old texts can stay until another company is selected.
    if (!m_selected)
        return;
    const CompanyRecord& company = *m_selected;
    m_companyName->setText(company.name);
    m_companyId->setText(QStringLiteral("ID: ") + company.id);
    m_originalAccount->setText(originalAccountText(company));
    // Holds the id of the company being deleted, or nothing. An unset value equals no id, so the
    // button is busy only while that very company is selected.
    const bool deleting = m_deletingCompany == company.id;
    setButtonBusy(m_deleteCompany, deleting, 16, 2);
    m_deleteCompany->setEnabled(!deleting);
    setButtonBusy(m_saveAdmin, m_creatingAdmin, 16, 2);
    m_saveAdmin->setEnabled(!m_creatingAdmin);
    // Until a new company is listed and selected, nothing may act on the one selected before.
    m_selectionCards->setEnabled(!m_creatingCompany);
    m_adminNote->setText(QStringLiteral("Administratörer kopplas till ") + company.name +
                         QStringLiteral(" och får endast åtkomst till detta bolag."));
    m_adminsBusy->setVisible(m_loadingAdmins);
    m_refreshAdmins->setEnabled(!m_loadingAdmins);
    QList<ActionRow> rows;
    for (const AuthUserRecord& user : m_admins) {
        // Tests that an original account is set before reading it; without one, no row is marked
        // and each administrator offers to become the original.
        const bool original = company.originalAdminUserId && user.id() == *company.originalAdminUserId;
        ActionRow row{.icon = QStringLiteral("person"),
                      .title = userLabel(user),
                      .subtitle = user.email() + (original ? QStringLiteral("\nOriginalkonto") : QString()),
                      .chip = original ? QStringLiteral("Original") : QString()};
        // The present original account does not get the action, as choosing it again would change
        // nothing.
        if (!original)
            row.actions.append({.name = QStringLiteral("original"),
                                .text = QStringLiteral("Gör original"),
                                .toolTip = QStringLiteral("Gör original")});
        // Compares with the id of the user whose password is being changed, so only that row is
        // blocked. With no change running the value is unset, differs from the id, and the action
        // is enabled.
        row.actions.append({.name = QStringLiteral("password"),
                            .text = QStringLiteral("Byt lösenord"),
                            .toolTip = QStringLiteral("Byt lösenord"),
                            .enabled = m_changingPassword != user.id()});
        row.actions.append({.name = QStringLiteral("remove"),
                            .icon = QStringLiteral("delete_outline"),
                            .toolTip = QStringLiteral("Ta bort"),
                            .enabled = m_removingUser != user.id()});
        rows.append(std::move(row));
    }
    m_adminList->setRows(std::move(rows));
    m_noAdmins->setVisible(m_admins.isEmpty());
    m_adminList->setVisible(!m_admins.isEmpty());
}

// Brings filter, selection and administrators in line after a load, a filter change or a search.
// The choice is made by settleSelection(); this method stores it, redraws and decides whether the
// administrators must be loaded.
void MasterAdminScreen::syncSelection(std::optional<QString> selectCompanyId) {
    const MasterSelection next =
        settleSelection(m_companies, m_filter, m_search, m_selected, selectCompanyId);
    // Taken over even without a company, and before render(), since the chips and the list are
    // drawn from it.
    m_filter = next.filter;
    if (!next.company) {
        m_selected.reset();
        // The administrators belong to the selected company, so they go when it goes.
        m_admins.clear();
        render();
        return;
    }
    // Has to be compared before m_selected is overwritten in the next step. Only the id counts: a
    // record reloaded under a new name is stored below but is not a change of company.
    const bool changed = !m_selected || m_selected->id != next.company->id;
    m_selected = next.company;
    render();
    // An asked id loads the administrators even when the company is the same. createAdmin() relies
    // on this: it asks for the company already selected, and the new account appears through this
    // load. Typing a search that keeps the selection loads nothing.
    if (changed || selectCompanyId)
        loadAdmins(next.company).detach();
}

void MasterAdminScreen::showMessage(const QString& text) {
    showSnackBar(this, text);
}

// Both loads end here, and the signal goes out only when isLoading() is false, so a load that ends
// while another is still counted does not report the end.
void MasterAdminScreen::finishLoad() {
    if (!isLoading())
        emit loadFinished();
}

// Fetches the companies and then settles the selection, on the company with the given id if there
// is one. Several loads can overlap; only the one started last may change the list.
BoundTask<void> MasterAdminScreen::loadCompanies(std::optional<QString> selectCompanyId) {
    // A copy of the shared pointer, which keeps the store alive for as long as this coroutine uses
    // it.
    const auto store = m_companyStore;
    // Numbers the loads: if load 2 starts while load 1 waits, m_companyLoads is 2 when load 1
    // returns, and load 1 leaves without touching anything. The loading member stays set until
    // load 2 clears it.
    const quint64 load = ++m_companyLoads;
    m_loadingCompanies = true;
    render();
    // The failure is kept and told after the check below, so an overtaken load that failed shows
    // no message.
    std::optional<QString> failure;
    QList<CompanyRecord> companies;
    try {
        auto listing = store->listCompanies();
        companies = masterCompanies(co_await std::move(listing));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // A later load, started after a change, answers for the list.
    if (load != m_companyLoads)
        co_return;
    m_loadingCompanies = false;
    if (failure) {
        showMessage(QStringLiteral("Kunde inte hämta företag: ") + *failure);
        // The earlier companies stay listed after a failure. The other branch needs no render() of
        // its own, because syncSelection() draws on both of its ways out.
        render();
    } else {
        m_companies = std::move(companies);
        syncSelection(selectCompanyId);
    }
    finishLoad();
}

// Loads the users of the given company, or of the selected one when none is given, and keeps those
// that administer it. A company clicked in the list becomes the selected one here.
BoundTask<void> MasterAdminScreen::loadAdmins(std::optional<CompanyRecord> company) {
    if (!company)
        company = m_selected;
    // Nothing given and nothing selected: leaves before the loading member is set, so there is
    // nothing to clear.
    if (!company)
        co_return;
    const auto store = m_userStore;
    m_loadingAdmins = true;
    render();
    try {
        auto loading = store->loadUsers(company->id);
        const QList<AuthUserRecord> users = co_await std::move(loading);
        // Set together with the administrators after the wait, so a clicked company whose load
        // fails does not become the selected one.
        m_selected = company;
        // The kind is read from the company's id and decides which roles count: for "privat_x"
        // these are "admin" and "privatkund".
        m_admins = companyAdmins(users, companyKindOf(company->id), m_masterAddress);
    } catch (const std::exception& error) {
        showMessage(QStringLiteral("Kunde inte hämta administratörer: ") + failureText(error));
    }
    // Runs after success and after a caught failure alike; otherwise the refresh button would stay
    // disabled.
    m_loadingAdmins = false;
    render();
    finishLoad();
}

// Asks for a new company, creates it, and reloads the list with the new company selected.
BoundTask<void> MasterAdminScreen::promptCreateCompany() {
    // The filter in use when the dialog opens is its preset kind, so creating from the authority
    // list suggests an authority.
    const CompanyKind kind = m_filter;
    auto asking = showAppDialog<NewCompany>(this, {.builder = [kind](const OverlayRoute<NewCompany>& route) {
                                                return new CreateCompanyDialog(kind, route);
                                            }});
    const std::optional<NewCompany> created = co_await std::move(asking);
    if (!created)
        co_return;
    // Adds the mark of the kind, so "nacka" as an authority is created as "myndighet_nacka". The
    // reload must ask for this same id, as the typed one would not be found in the list.
    const QString id = normalizeCompanyIdForCategory(created->id, created->kind);
    const QString name = created->name;
    m_filter = created->kind;
    // Set before runOperation(), whose first render() then disables both create buttons and the
    // detail cards.
    m_creatingCompany = true;
    const auto store = m_companyStore;
    // The work captures the store and the texts by value and not the screen, because the write can
    // go on after the screen has closed. The reload and finish steps do use the screen.
    auto running =
        runOperation({.work = [store, id, name] { return withoutResult(store->createCompany(id, name)); },
                      .reload = [this, id] { return loadCompanies(id); },
                      .success = QStringLiteral("Företag skapat."),
                      .failurePrefix = QStringLiteral("Kunde inte skapa företag: "),
                      .finish = [this] { m_creatingCompany = false; }});
    co_await std::move(running);
}

// Creates an administrator for the selected company from the form. The role and the permitted
// company follow from that company, so the form does not ask for them.
BoundTask<void> MasterAdminScreen::createAdmin() {
    if (!m_selected)
        co_return;
    m_adminEmail->setErrorText(adminEmailError(m_adminEmail->text()));
    // Stored first and not called inside the condition, where a wrong e-mail would skip it and the
    // password's message would not show.
    const bool passwordValid = m_adminPassword->validate();
    if (!m_adminEmail->errorText().isEmpty() || !passwordValid)
        co_return;
    const QString email = m_adminEmail->text().trimmed().toLower();
    // The master's own address is refused before the store is asked. companyAdmins() leaves that
    // account out, so the list gives no hint that it exists.
    if (email == m_masterAddress) {
        showMessage(QStringLiteral("Det kontot finns redan."));
        co_return;
    }
    // A copy, so that the new account and the reload name the same company even if another is
    // selected during the write.
    const CompanyRecord company = *m_selected;
    const QString name = m_adminName->text().trimmed();
    // A blank name is passed as no name, not as an empty text. For "myndighet_nacka" the role is
    // that of Role::myndighet, and the permitted list holds just this one id.
    const NewUser user{.companyId = company.id,
                       .displayName = name.isEmpty() ? std::nullopt : std::optional(name),
                       .email = email,
                       .password = m_adminPassword->text(),
                       .permittedCompanyIds = {company.id},
                       .roleName = roleName(adminRoleFor(companyKindOf(company.id)))};
    m_creatingAdmin = true;
    const auto store = m_userStore;
    // Copied before the write starts, so the work carries its own granter and does not read the
    // container later.
    const RbacContext granter = *m_container.read(rbacProvider);
    // The fields are emptied in the reload step, which runs only after a successful write, so a
    // failed creation leaves the entries for another try.
    auto running = runOperation(
        {.work = [store, user, granter] { return withoutResult(store->createUser(user, granter)); },
         .reload =
             [this, id = company.id] {
                 m_adminEmail->setText(QString());
                 m_adminName->setText(QString());
                 m_adminPassword->setText(QString());
                 return loadCompanies(id);
             },
         .success = QStringLiteral("Administratör skapad."),
         .failurePrefix = QStringLiteral("Kunde inte skapa administratör: "),
         .finish = [this] { m_creatingAdmin = false; }});
    co_await std::move(running);
}

// Asks for a new password and writes it for the given user. The user is taken by value because the
// list it came from can be replaced while the dialog waits.
BoundTask<void> MasterAdminScreen::promptPasswordReset(AuthUserRecord user) {
    auto asking = showAppDialog<QString>(this, {.builder = [user](const OverlayRoute<QString>& route) {
                                             return new PasswordResetDialog(user, route);
                                         }});
    const std::optional<QString> password = co_await std::move(asking);
    if (!password)
        co_return;
    // Blocks the password action of this user's row until finish resets it; the other rows stay
    // usable.
    m_changingPassword = user.id();
    const auto store = m_userStore;
    // Has no reload step, since nothing shown in the list depends on the password.
    auto running = runOperation(
        {.work = [store, user, granter = *m_container.read(rbacProvider),
                  password = *password] { return withoutResult(store->updateUser(user, granter, password)); },
         .success = QStringLiteral("Lösenord uppdaterat."),
         .failurePrefix = QStringLiteral("Kunde inte uppdatera lösenord: "),
         .finish = [this] { m_changingPassword.reset(); }});
    co_await std::move(running);
}

// Makes the user the original account of the selected company. It does not use runOperation(),
// because the write returns the updated company record and that replaces a reload.
BoundTask<void> MasterAdminScreen::setOriginalAdmin(AuthUserRecord user) {
    if (!m_selected)
        co_return;
    const auto store = m_companyStore;
    // Shared by the two ways a failure can be told: by the handler given to outlivingWork() and by
    // the message in the catch below.
    const QString failurePrefix = QStringLiteral("Kunde inte byta originalkonto: ");
    try {
        auto setting = outlivingWork<CompanyRecord>(this, store->setOriginalAdmin(m_selected->id, user.id()),
                                                    [failurePrefix](const std::exception_ptr& failure) {
                                                        return failurePrefix + failureText(failure);
                                                    });
        const CompanyRecord updated = co_await std::move(setting);
        m_selected = updated;
        // The list needs the new record too: syncSelection() takes the selection from m_companies
        // and would otherwise bring the old original account back at the next filter change or
        // search.
        for (CompanyRecord& company : m_companies)
            if (company.id == updated.id)
                company = updated;
        render();
        showMessage(QStringLiteral("Originalkonto uppdaterat."));
    } catch (const std::exception& error) {
        showMessage(failurePrefix + failureText(error));
    }
}

// Removes an administrator after a confirmation and then loads the selected company's
// administrators again.
BoundTask<void> MasterAdminScreen::removeAdmin(AuthUserRecord user) {
    auto asking = confirm(this, {.objectName = QStringLiteral("removeAdminDialog"),
                                 .title = QStringLiteral("Ta bort administratör"),
                                 .message = QStringLiteral("Vill du ta bort ") + userLabel(user) + u'?',
                                 .confirmText = QStringLiteral("Ta bort")});
    if (!co_await std::move(asking))
        co_return;
    // Set only after the confirmation, so a cancelled dialog leaves no row blocked.
    m_removingUser = user.id();
    const auto store = m_userStore;
    auto running = runOperation(
        {.work = [store, user,
                  granter = *m_container.read(rbacProvider)] { return store->deleteUser(user, granter); },
         .reload = [this] { return loadAdmins(); },
         .success = QStringLiteral("Administratör borttagen."),
         .failurePrefix = QStringLiteral("Kunde inte ta bort administratör: "),
         .finish = [this] { m_removingUser.reset(); }});
    co_await std::move(running);
}

// Deletes a company after a confirmation. The record is a copy, so the name in the question and
// the id that is deleted belong together.
BoundTask<void> MasterAdminScreen::confirmDeleteCompany(CompanyRecord company) {
    auto asking =
        confirm(this, {.objectName = QStringLiteral("deleteCompanyDialog"),
                       .title = QStringLiteral("Ta bort ") + company.name + u'?',
                       .message = QStringLiteral("Detta tar bort alla commits, objekt och administratörer "
                                                 "kopplade till företaget. Åtgärden går inte att ångra."),
                       .confirmText = QStringLiteral("Ta bort"),
                       .destructive = true});
    if (!co_await std::move(asking))
        co_return;
    m_deletingCompany = company.id;
    const auto store = m_companyStore;
    // The reload asks for no id. The deleted company is then missing from the new list, so
    // settleSelection() takes the first one shown, or none if the filter has no company left.
    auto running = runOperation({.work = [store, id = company.id] { return store->deleteCompany(id); },
                                 .reload = [this] { return loadCompanies(); },
                                 .success = QStringLiteral("Företag borttaget."),
                                 .failurePrefix = QStringLiteral("Kunde inte ta bort företag: "),
                                 .finish = [this] { m_deletingCompany.reset(); }});
    co_await std::move(running);
}

// The write runs to its end when the screen closes meanwhile; its failure is then told by the window.
BoundTask<void> MasterAdminScreen::runOperation(Operation operation) {
    // Shows the busy state the caller has just set, before the write starts.
    render();
    std::optional<QString> failure;
    try {
        auto working = outlivingWork<void>(
            this, operation.work(), [prefix = operation.failurePrefix](const std::exception_ptr& error) {
                return prefix + failureText(error);
            });
        co_await std::move(working);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // Reloads only after a successful write, and only if the operation has a reload step. The wait
    // stands outside the catch because C++ does not allow co_await in a handler.
    if (!failure && operation.reload) {
        auto reloading = operation.reload();
        co_await std::move(reloading);
    }
    // Told after the reload, so the success message appears when the new data is already in place.
    showMessage(failure ? operation.failurePrefix + *failure : operation.success);
    // Clears the caller's busy member and must come before the last render(), or the button would
    // be drawn as busy once more. It also runs after a failed write, so the user can try again.
    operation.finish();
    render();
}

} // namespace vemlok
