/*
 * Lets an administrator add users to a company and edit or delete those listed. The console holds
 * the users, the rights and the store; the section renders from it at the start and again at each
 * usersChanged. Adding goes through the console, while editing and deleting go to the user store,
 * followed by a reload of the console's users. Each of these runs as a coroutine started by a
 * click, and its outcome is told in a snack bar. The form has to be built before the first
 * rendering, which fills its role box and its note.
 */
#include "presentation/features/admin/users/users_section.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_console_rules.h"
#include "presentation/features/auth/auth_form_rules.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"
#include "shared/rbac/role_ceiling.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace vemlok {
namespace {

// What the user changed: a new address, a new password or both.
struct UserEdit {
    // Empty when the address is unchanged; otherwise trimmed and in lower case.
    std::optional<QString> email;
    // Empty when nothing was typed; otherwise exactly as typed, with any spaces around it.
    std::optional<QString> password;
};

// Whether the new address may replace the one the backend holds now: when a colleague changed it
// since the list was shown, the user is asked.
Task<bool> emailStillAsShown(QPointer<QWidget> context, AuthUserStore& store, AuthUserRecord shown,
                             QString email) {
    // Stays empty when the reading fails or the user is no longer in the list. Both cases let the
    // save go ahead, and its own result decides.
    std::optional<QString> theirs;
    auto reading = store.loadUsers();
    try {
        const QList<AuthUserRecord> users = co_await std::move(reading);
        // Matched by id, since the address is the very thing that may have changed.
        for (const AuthUserRecord& latest : users)
            if (latest.id() == shown.id())
                theirs = latest.email().trimmed().toLower();
    } catch (const std::exception& error) {
        // The save then says whether the backend takes it.
        logNamed(QStringLiteral("AdminUsers"),
                 QStringLiteral("latest_read_failed error=") + failureText(error));
    }
    // No question is needed when the backend still has the address shown, or already has the one
    // typed. With "old" shown and "new" typed, a latest value of "old" or "new" passes, while
    // "other" leads to the question.
    if (!theirs || *theirs == shown.email().trimmed().toLower() || *theirs == email)
        co_return true;
    // The widget went away during the reading, so nobody can be asked; the colleague's address is
    // then kept.
    if (!context)
        co_return false;
    auto asking =
        confirm(context, sameFieldsQuestion(QStringLiteral("userConflictDialog"),
                                            QStringLiteral("Användaren har ändrats av någon annan"),
                                            conflictLine(QStringLiteral("E-post"), *theirs, email)));
    co_return co_await std::move(asking);
}

// "Redigera …": the e-mail and, when typed, a new password.
class UserEditDialog final : public DialogFrame {
public:
    UserEditDialog(const AuthUserRecord& user, OverlayRoute<UserEdit> route)
        : DialogFrame(QStringLiteral("Redigera ") + userLabel(user))
        , m_email(new TextField(QStringLiteral("E-post")))
        , m_password(
              new PasswordFormField(QStringLiteral("Nytt lösenord (valfritt)"), optionalPasswordError)) {
        setObjectName(QStringLiteral("userEditDialog"));
        setFixedWidth(420);
        m_email->setObjectName(QStringLiteral("userEditEmail"));
        m_email->setText(user.email());
        // Brought to the same form as the typed address is on saving, so that a difference in case
        // or outer spaces alone does not count as a change.
        m_shownEmail = user.email().trimmed().toLower();
        m_password->setObjectName(QStringLiteral("userEditPassword"));
        addContent(m_email);
        addContent(m_password);
        addContent(makeTextLabel(QStringLiteral("Lämna tomt för att behålla nuvarande lösenord"),
                                 TextStyle::bodySmall));
        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("userEditCancel"));
        connect(cancel, &QPushButton::clicked, this, [route] { route.pop(); });
        QPushButton* save = addAction(QStringLiteral("Spara"), ButtonKind::filled);
        save->setObjectName(QStringLiteral("userEditSave"));
        connect(save, &QPushButton::clicked, this, [this, route] {
            m_email->setErrorText(loginEmailError(m_email->text()));
            // Checked before the return below and not joined to the address check, so that errors
            // in both fields are found by one click.
            const bool passwordValid = m_password->validate();
            if (!m_email->errorText().isEmpty() || !passwordValid)
                return;
            // Only what the user changed goes out: an address left as shown is not sent over a
            // colleague's newer one.
            const QString password = m_password->text();
            const QString email = m_email->text().trimmed().toLower();
            // A password of spaces alone counts as not typed. Any other is passed on untrimmed,
            // since spaces may belong to it.
            UserEdit edit{email == m_shownEmail ? std::nullopt : std::optional(email),
                          password.trimmed().isEmpty() ? std::nullopt : std::optional(password)};
            // With nothing changed the dialog closes without a result, just as "Avbryt" does, and
            // the section then sends nothing.
            if (!edit.email && !edit.password)
                route.pop();
            else
                route.pop(std::move(edit));
        });
    }

private:
    TextField* m_email;
    PasswordFormField* m_password;
    QString m_shownEmail;
};

// Shared by the deletion's outliving work and by the section's own message, so that both tell a
// failure in the same words.
QString deleteFailureText(const std::exception_ptr& failure) {
    return QStringLiteral("Kunde inte ta bort användare: ") + failureText(failure);
}

QString subtitleOf(const AuthUserRecord& user) {
    return user.email() + QStringLiteral(" • ") + roleDescription(user.access().role) +
           QStringLiteral("\nFöretag: ") + user.companyId();
}

} // namespace

UsersSection::UsersSection(AdminConsole& console, QWidget* parent)
    : QWidget(parent)
    , m_console(console) {
    setObjectName(QStringLiteral("usersSection"));
    m_empty =
        makeTextLabel(QStringLiteral("Inga användare skapade ännu för ditt företag."), TextStyle::bodyMedium);
    m_empty->setObjectName(QStringLiteral("noUsers"));
    QFrame* emptyCard = makeCard();
    auto* emptyLayout = new QVBoxLayout(emptyCard);
    emptyLayout->addWidget(m_empty);
    m_list = new ActionRowList;
    m_list->setObjectName(QStringLiteral("userList"));
    m_list->setFitsContents(true);
    // The row number is an index into m_shown, which render() sets together with the rows. The
    // user is copied because a later usersChanged replaces m_shown while a dialog is open. Only
    // "edit" and "delete" are handed out as actions, so whatever is not "edit" deletes.
    connect(m_list, &ActionRowList::actionTriggered, this, [this](int row, const QString& action) {
        const AuthUserRecord user = m_shown.at(row);
        if (action == QLatin1String("edit"))
            editUser(user).detach();
        else
            deleteUser(user).detach();
    });
    connect(&m_console, &AdminConsole::usersChanged, this, &UsersSection::render);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(
        makeTextLabel(QStringLiteral("Lägg till användare"), TextStyle::titleMedium, QFont::Bold));
    // Creates m_note as well as the fields, so it has to come before the next line adds the note
    // to the layout.
    layout->addWidget(makeForm());
    layout->addWidget(m_note);
    layout->addWidget(emptyCard);
    layout->addWidget(m_list);
    render();
}

QWidget* UsersSection::makeForm() {
    m_email = new TextField(QStringLiteral("E-post"));
    m_email->setObjectName(QStringLiteral("newUserEmail"));
    m_name = new TextField(QStringLiteral("Namn (valfritt)"));
    m_name->setObjectName(QStringLiteral("newUserName"));
    m_role = new QComboBox;
    m_role->setObjectName(QStringLiteral("newUserRole"));
    // As wide as the longest description, so that the chosen one shows whole.
    m_role->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Qt emits activated only for a choice made by the user, so the refilling below does not call
    // itself. The box is filled anew because the options and the tooltip depend on the role
    // chosen.
    connect(m_role, &QComboBox::activated, this, [this](int index) {
        fillRoles(index < 0 ? defaultNewUserRole(m_console.granterRole())
                            : Role(m_role->itemData(index).toInt()));
    });
    m_password = new PasswordFormField(QStringLiteral("Lösenord (minst 4 tecken)"), newPasswordError);
    m_password->setObjectName(QStringLiteral("newUserPassword"));
    m_save = makeButton(ButtonKind::filled, QStringLiteral("Spara användare"));
    m_save->setObjectName(QStringLiteral("saveUser"));
    connect(m_save, &QPushButton::clicked, this, [this] { addUser().detach(); });
    for (QWidget* field :
         {static_cast<QWidget*>(m_email), static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_password)})
        field->setFixedWidth(240);
    auto* row = new WrapRow(12);
    for (QWidget* child : std::initializer_list<QWidget*>{m_email, m_name, m_role, m_password, m_save})
        row->add(child);
    m_note = makeTextLabel(QString(), TextStyle::bodySmall);
    m_note->setObjectName(QStringLiteral("newUserNote"));
    m_note->setStyleSheet(QStringLiteral("color: gray;"));
    return row;
}

// The roles the signed-in user may hand out; a chosen role beyond them gives way to the default.
void UsersSection::fillRoles(Role chosen) {
    const Role granter = m_console.granterRole();
    // Settled before the box is filled, since the options are worked out from the chosen role as
    // well as from the granter's.
    if (!roleCovers(granter, chosen))
        chosen = defaultNewUserRole(granter);
    // Clearing and refilling moves the current index several times; listeners are spared these
    // passing states.
    const QSignalBlocker blocker(m_role);
    m_role->clear();
    for (Role role : roleDropdownOptions(chosen, granter)) {
        // The role travels as an int in the item's data, from where chosenRole() and the activated
        // handler turn it back into a Role.
        m_role->addItem(roleDescription(role), int(role));
        m_role->setItemData(m_role->count() - 1, roleDescription(role), Qt::ToolTipRole);
    }
    // A role missing from the options gives index -1, which leaves nothing selected; chosenRole()
    // then answers with the default.
    m_role->setCurrentIndex(m_role->findData(int(chosen)));
    m_role->setToolTip(plainToolTip(roleDescription(chosen)));
}

Role UsersSection::chosenRole() const {
    // Nothing is selected before the first filling, and the default for the signed-in user's role
    // stands in.
    return m_role->currentIndex() < 0 ? defaultNewUserRole(m_console.granterRole())
                                      : Role(m_role->currentData().toInt());
}

void UsersSection::render() {
    // The roles are refilled only when the signed-in user's own role has changed. An ordinary
    // change in the user list thus leaves the form's choice alone.
    if (m_rolesGranter != m_console.granterRole()) {
        m_rolesGranter = m_console.granterRole();
        // The present choice is read before the box is cleared and is kept if the new role still
        // covers it.
        fillRoles(chosenRole());
    }
    // A user limited to properties hands on its own properties, not the whole company.
    const bool ownProperties = !grantablePropertyIds(m_console.granter()).isEmpty();
    const QString access = ownProperties ? QStringLiteral("samma fastigheter som du")
                                         : QStringLiteral("alla bolagets fastigheter");
    // Three wordings: someone who manages several companies sees the target company named together
    // with the access, while others see only the access, either to their own properties or to all
    // of the company's.
    m_note->setText(
        m_console.canManageMultipleCompanies()
            ? QStringLiteral("Nya användare kopplas till företaget ") + m_console.targetCompanyId() +
                  QStringLiteral(" och får åtkomst till ") + access + u'.'
        : ownProperties
            ? QStringLiteral("Nya användare får åtkomst till samma fastigheter som du.")
            : QStringLiteral("Nya användare får automatiskt åtkomst till alla fastigheter i ditt bolag."));
    // Kept as a member so that a click can be traced from its row to the user shown there.
    m_shown = m_console.shownUsers();
    QList<ActionRow> rows;
    rows.reserve(m_shown.size());
    for (const AuthUserRecord& user : m_shown) {
        ActionRow row{
            .icon = QStringLiteral("person"), .title = userLabel(user), .subtitle = subtitleOf(user)};
        const bool manageable = m_console.mayManage(user);
        // Editing has a check of its own, apart from the one for deleting, so a row may offer
        // either, both or neither.
        if (m_console.mayChangeSignIn(user))
            row.actions.append({.name = QStringLiteral("edit"),
                                .icon = QStringLiteral("edit"),
                                .toolTip = QStringLiteral("Redigera e-post eller lösenord")});
        // Neither one's own account, a company's original administrator nor anyone holding more than
        // the signed-in user is offered for deleting.
        if (manageable && !m_console.isSignedInUser(user.id()) && !m_console.isOriginalAdmin(user.id()))
            row.actions.append({.name = QStringLiteral("delete"),
                                .icon = QStringLiteral("delete"),
                                .toolTip = QStringLiteral("Ta bort")});
        rows.append(std::move(row));
    }
    m_list->setRows(std::move(rows));
    // An empty list after a failed load must not read as a company without users, so the text is
    // chosen anew at each rendering.
    m_empty->setText(m_console.usersLoadFailed()
                         ? QStringLiteral("Kunde inte hämta användarna. Kontrollera anslutningen och "
                                          "öppna sidan igen.")
                         : QStringLiteral("Inga användare skapade ännu för ditt företag."));
    // The parent is the card around the text; hiding the label alone would leave an empty frame.
    m_empty->parentWidget()->setVisible(m_shown.isEmpty());
    m_list->setVisible(!m_shown.isEmpty());
}

bool UsersSection::validateForm() {
    m_email->setErrorText(loginEmailError(m_email->text()));
    // Run before the results are joined, so that an invalid address does not keep the password
    // from being checked too.
    const bool passwordValid = m_password->validate();
    return m_email->errorText().isEmpty() && passwordValid;
}

void UsersSection::setSaving(bool saving) {
    m_save->setEnabled(!saving);
}

BoundTask<void> UsersSection::addUser() {
    if (!validateForm())
        co_return;
    // Disabled until the creation has ended, so that a second click cannot create the user twice.
    setSaving(true);
    const QString name = m_name->text().trimmed();
    // Read once, so that the user's company and the permitted company are the same even if the
    // console's target changes.
    const QString target = m_console.targetCompanyId();
    std::exception_ptr failure;
    try {
        auto creating =
            m_console.createUser({.companyId = target,
                                  .displayName = name.isEmpty() ? std::nullopt : std::optional(name),
                                  .email = m_email->text().trimmed().toLower(),
                                  .password = m_password->text(),
                                  .permittedCompanyIds = {target},
                                  .roleName = roleName(chosenRole()),
                                  .permittedPropertyIds = grantablePropertyIds(m_console.granter())},
                                 this);
        co_await std::move(creating);
    } catch (...) {
        // Kept for after the try block, so that the button is enabled again in one place for
        // success and failure alike.
        failure = std::current_exception();
    }
    setSaving(false);
    if (failure) {
        // The fields keep what was typed, so the user can correct it and save again.
        showSnackBar(this, friendlyCreateUserError(failure));
        co_return;
    }
    showSnackBar(this, QStringLiteral("Användare sparad"));
    // Cleared only after success. The role stays chosen for the next user.
    m_email->setText(QString());
    m_name->setText(QString());
    m_password->setText(QString());
}

BoundTask<void> UsersSection::editUser(AuthUserRecord user) {
    AdminConsole& console = m_console;
    auto asking = showAppDialog<UserEdit>(this, {.builder = [user](const OverlayRoute<UserEdit>& route) {
                                              return new UserEditDialog(user, route);
                                          }});
    // Empty when the dialog was cancelled or closed with nothing changed.
    const std::optional<UserEdit> edit = co_await std::move(asking);
    if (!edit)
        co_return;
    // A change of password alone replaces no address, so it needs no comparison with the backend.
    if (edit->email) {
        auto checking = emailStillAsShown(this, console.userStore(), user, *edit->email);
        if (!co_await std::move(checking)) {
            // "Avbryt": the list shows the colleague's address.
            co_await console.loadUsers();
            co_return;
        }
    }
    try {
        // The store gets the record as it was shown, with the password and the address each empty
        // when unchanged. The same error function serves the outliving work and the catch below.
        auto updating = outlivingWork<AuthUserRecord>(
            this, console.userStore().updateUser(user, console.granter(), edit->password, edit->email),
            friendlyUpdateUserError);
        co_await std::move(updating);
    } catch (...) {
        showSnackBar(this, friendlyUpdateUserError(std::current_exception()));
        co_return;
    }
    // The change is stored by now, so a failed reload is only logged and the success is still
    // reported; the list then keeps its earlier state.
    try {
        auto reloading = console.loadUsers();
        co_await std::move(reloading);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("AdminUsers"),
                 QStringLiteral("reload_after_edit_failed error=") + failureText(error));
    }
    showSnackBar(this, QStringLiteral("Användare uppdaterad"));
}

BoundTask<void> UsersSection::deleteUser(AuthUserRecord user) {
    auto asking = confirm(this, {.objectName = QStringLiteral("deleteUserDialog"),
                                 .title = QStringLiteral("Ta bort användare"),
                                 .message = QStringLiteral("Vill du ta bort ") + userLabel(user) + u'?',
                                 .confirmText = QStringLiteral("Ta bort")});
    if (!co_await std::move(asking))
        co_return;
    AdminConsole& console = m_console;
    // Starts as the success text and is replaced on failure. It is shown only at the end, after
    // the reload.
    QString notice = QStringLiteral("Användare borttagen");
    try {
        auto deleting = outlivingWork<void>(this, console.userStore().deleteUser(user, console.granter()),
                                            deleteFailureText);
        co_await std::move(deleting);
    } catch (...) {
        notice = deleteFailureText(std::current_exception());
    }
    // Runs after a failed deletion too, so that the list follows what the backend holds in both
    // cases. A failure here is logged and does not replace the notice about the deletion itself.
    try {
        auto reloading = console.loadUsers();
        co_await std::move(reloading);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("AdminUsers"),
                 QStringLiteral("reload_after_delete_failed error=") + failureText(error));
    }
    showSnackBar(this, notice);
}

} // namespace vemlok
