/*
 * Puts an e-mail field in a form and, on the window around it, a menu of account rows placed under
 * the line edit. Focus, mouse and key events arrive in eventFilter and text changes in
 * onTextChanged, and both lead to syncMenu, which alone shows or hides the menu. It decides from
 * the focus, the flags m_dismissed and m_quiet, and the accounts that match the text. When the
 * menu is to show, its rows are rebuilt first and placeMenu then fits it to them. Clicking a row
 * runs select, which closes the menu before the owner hears of it, while a row's close button
 * calls the owner's forget action directly.
 */
#include "presentation/features/auth/saved_accounts_field.h"

#include "presentation/features/auth/auth_form_rules.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/auth/saved_accounts_store.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vemlok {

namespace auth {

// One row per account: its e-mail, ten bullets in place of the password and a close button that
// forgets it. Nothing in it takes the focus, so the e-mail field keeps it while the menu is used.
class AccountsMenu final : public QFrame {
public:
    explicit AccountsMenu(QWidget* parent)
        : QFrame(parent)
        , m_rows(new QWidget) {
        setObjectName(QStringLiteral("savedAccountsMenu"));
        setProperty("card", true);
        setFocusPolicy(Qt::NoFocus);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        // m_rows was made without a parent; setWidget hands it to the scroll area, which deletes
        // it.
        scroll->setWidget(m_rows);
        new QVBoxLayout(m_rows);
        m_rows->layout()->setContentsMargins(0, 6, 0, 6);
        m_rows->layout()->setSpacing(0);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
    }

    void setAccounts(const QList<SavedAccount>& accounts, const SavedAccountsEmailField::Actions& actions) {
        // A row may be the sender of the click that led here: it goes once the click is over.
        while (QLayoutItem* item = m_rows->layout()->takeAt(0)) {
            // Hidden at once, because the old row stays a child of m_rows until deleteLater runs
            // and would otherwise be drawn among the new ones.
            item->widget()->hide();
            item->widget()->deleteLater();
            // takeAt gives up ownership of the layout item, and deleting the item does not delete
            // its widget.
            delete item;
        }
        for (const SavedAccount& account : accounts) {
            QWidget* row = makeRow(account, actions);
            m_rows->layout()->addWidget(row);
            // Rows added to a menu on screen would otherwise show only on the next turn.
            row->show();
        }
    }

    // The height that shows every row.
    int rowsHeight() const { return m_rows->sizeHint().height(); }

private:
    QWidget* makeRow(const SavedAccount& account, const SavedAccountsEmailField::Actions& actions) {
        // The row holds its own copies of the account and the action, so it does not depend on the
        // list it was built from.
        auto* row = new AccountRow([account, pick = actions.selected] { pick(account); });
        row->setObjectName(QStringLiteral("savedAccountRow"));
        row->setProperty("email", account.email);
        row->setCursor(Qt::PointingHandCursor);
        auto* icon = plainLabel();
        icon->setPixmap(
            materialIcon(QStringLiteral("account_circle"), palette().color(QPalette::PlaceholderText))
                .pixmap(24, 24));
        auto* email = plainLabel();
        QFont bold = textStyleFont(TextStyle::bodyMedium);
        bold.setBold(true);
        email->setFont(bold);
        email->setObjectName(QStringLiteral("savedAccountEmail"));
        email->setTextFormat(Qt::PlainText);
        email->setMinimumWidth(0);
        // With the width ignored, a long address cannot widen the row; the label takes what the
        // icon and button leave over, and the row's resizeEvent cuts the text to that.
        email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        email->setText(account.email);
        email->setProperty("fullText", account.email);
        auto* bullets = plainLabel(QStringLiteral("••••••••••"));
        bullets->setFont(textStyleFont(TextStyle::bodySmall));
        auto* forget = makeIconButton(QStringLiteral("Glöm kontot"));
        forget->setObjectName(QStringLiteral("forgetSavedAccount"));
        forget->setIconSize(QSize(18, 18));
        forget->setIcon(materialIcon(QStringLiteral("close"), palette().color(QPalette::PlaceholderText)));
        forget->setFocusPolicy(Qt::NoFocus);
        // The button keeps a left press for itself, so forgetting an account does not also pick
        // it. With the row as context, the connection ends when the row is deleted.
        connect(forget, &QToolButton::clicked, row, [account, drop = actions.forget] { drop(account); });
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(email);
        texts->addWidget(bullets);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 6, 4, 6);
        layout->setSpacing(12);
        layout->addWidget(icon);
        layout->addLayout(texts, 1);
        layout->addWidget(forget);
        return row;
    }

    // A row that picks its account when clicked, and cuts its e-mail with an ellipsis to fit.
    class AccountRow final : public QWidget {
    public:
        explicit AccountRow(std::function<void()> pick)
            : m_pick(std::move(pick)) {
            setFocusPolicy(Qt::NoFocus);
            setAttribute(Qt::WA_Hover);
        }

    protected:
        // Taking the press makes the release come here, whichever part of the row was pressed.
        void mousePressEvent(QMouseEvent* event) override { event->accept(); }
        void mouseReleaseEvent(QMouseEvent* event) override {
            // The release must still be inside the row, so a user who pressed by mistake can drag
            // off it to cancel.
            if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
                m_pick();
        }
        void resizeEvent(QResizeEvent* event) override {
            QWidget::resizeEvent(event);
            if (auto* email = findChild<QLabel*>(QStringLiteral("savedAccountEmail"))) {
                // Cut from the stored full address and not from the label's present text, which
                // may already be shortened; a row that grows wider gets its letters back.
                const QString full = email->property("fullText").toString();
                email->setText(email->fontMetrics().elidedText(full, Qt::ElideRight, email->width()));
            }
        }

    private:
        std::function<void()> m_pick;
    };

    QWidget* m_rows;
};

} // namespace auth

namespace {

// Pixels left free between the bottom of the line edit and the top of the menu.
constexpr int menuGap = 6;

} // namespace

SavedAccountsEmailField::SavedAccountsEmailField(const QString& label, Validator validator, Actions actions,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_field(new TextField(label, this))
    , m_validator(std::move(validator))
    , m_actions(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    setFocusProxy(m_field);
    m_lastSeenText = m_field->text();
    // The line edit is watched from the start, since its focus is what opens the menu; the widgets
    // around it are watched only once there is a menu to move.
    lineEdit()->installEventFilter(this);
    connect(m_field, &TextField::textChanged, this, &SavedAccountsEmailField::onTextChanged);
}

// m_menu is a QPointer, so if the window has already deleted the menu this deletes null, which
// does nothing.
SavedAccountsEmailField::~SavedAccountsEmailField() {
    // The menu lives on the window, which outlasts the field.
    delete m_menu;
}

QLineEdit* SavedAccountsEmailField::lineEdit() const {
    return m_field->lineEdit();
}

void SavedAccountsEmailField::setAccounts(QList<SavedAccount> accounts) {
    m_accounts = std::move(accounts);
    // The rebuild waits until the caller is done and reads m_accounts then, so two calls in the
    // same turn both end up showing the later list. With this as context, nothing runs if the
    // field is deleted first.
    QTimer::singleShot(0, this, &SavedAccountsEmailField::syncMenu);
}

QList<SavedAccount> SavedAccountsEmailField::visibleAccounts() const {
    return visibleSavedAccounts(m_accounts, m_field->text());
}

bool SavedAccountsEmailField::isMenuShown() const {
    return m_menu && m_menu->isVisible();
}

bool SavedAccountsEmailField::validate() {
    // An empty message means the text passes, so without a validator any text does, and setting
    // the empty message replaces an earlier error.
    const QString message = m_validator ? m_validator(m_field->text()) : QString();
    m_field->setErrorText(message);
    return message.isEmpty();
}

void SavedAccountsEmailField::takeFocusQuietly() {
    // Set before the focus moves, because setFocus can deliver FocusIn before it returns and
    // syncMenu must already see the flag.
    m_quiet = true;
    lineEdit()->setFocus();
}

bool SavedAccountsEmailField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Only m_dismissed ends here. m_quiet stays, or the focus given by takeFocusQuietly
            // would open the menu after all.
            m_dismissed = false;
            syncMenu();
            break;
        case QEvent::FocusOut: {
            // Another window or a popup taking the focus for a while is not the user leaving.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_quiet = false;
            syncMenu();
            break;
        }
        case QEvent::MouseButtonPress:
            // A click in a field that already has the focus brings no FocusIn, so the click itself
            // has to lift the flags. With both clear there is nothing to change and the rows are
            // not rebuilt.
            if (m_dismissed || m_quiet) {
                m_dismissed = false;
                m_quiet = false;
                syncMenu();
            }
            break;
        case QEvent::KeyPress:
            // The filter sees the key before the line edit does, so the menu opens for the old
            // text and onTextChanged then refreshes it. m_dismissed is left alone: typing after a
            // pick does not reopen the menu.
            if (m_quiet) {
                m_quiet = false;
                syncMenu();
            }
            break;
        default:
            break;
        }
    } else if (isMenuShown() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // The field or one of the widgets around it moved: the menu follows.
        placeMenu();
    }
    // The base version returns false, so each watched event still reaches its widget.
    return QWidget::eventFilter(watched, event);
}

void SavedAccountsEmailField::onTextChanged(const QString& text) {
    // Moving the cursor alone changes nothing.
    if (text == m_lastSeenText)
        return;
    m_lastSeenText = text;
    syncMenu();
}

void SavedAccountsEmailField::select(const SavedAccount& account) {
    // The flag comes before the action because the owner may fill in the e-mail, which leads back
    // through onTextChanged to syncMenu; with it set, the menu stays closed.
    m_dismissed = true;
    syncMenu();
    if (m_actions.selected)
        m_actions.selected(account);
}

void SavedAccountsEmailField::syncMenu() {
    if (!isVisible())
        return;
    const QList<SavedAccount> visible = visibleAccounts();
    // All four must hold. After takeFocusQuietly, for example, the field has the focus and
    // accounts may match, yet m_quiet keeps the menu closed until a key, a click or a real loss of
    // focus.
    const bool show = lineEdit()->hasFocus() && !m_dismissed && !m_quiet && !visible.isEmpty();
    if (!show) {
        if (m_menu)
            m_menu->hide();
        return;
    }
    if (!m_menu) {
        // A child is clipped to its parent, so the menu belongs to the window and not to the
        // field; that lets it cover the widgets below.
        m_menu = new auth::AccountsMenu(window());
        // When a surrounding widget moves, the line edit gets no event of its own, as its position
        // in its parent is unchanged. Hence the filter on this widget and each of its ancestors.
        for (QWidget* around = this; around; around = around->parentWidget())
            around->installEventFilter(this);
    }
    // A pick goes through select so that the menu closes first. Forgetting leaves the menu open,
    // and its rows change when the owner calls setAccounts.
    m_menu->setAccounts(visible, {.selected = [this](const SavedAccount& account) { select(account); },
                                  .forget = m_actions.forget});
    // Placed after the rows are in, because the height is taken from them.
    placeMenu();
    m_menu->show();
    m_menu->raise();
}

void SavedAccountsEmailField::placeMenu() {
    if (!m_menu)
        return;
    QWidget* area = window();
    // The menu's geometry is relative to the window, so the line edit's corner is translated into
    // the window's coordinates.
    const QRect field(m_field->lineEdit()->mapTo(area, QPoint(0, 0)), m_field->lineEdit()->size());
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1. A line edit at
    // y 100 with height 40 has bottom 139, and the menu starts at 139 + 1 + 6 = 146.
    const int top = field.bottom() + 1 + menuGap;
    // The limit depends on the space left under the field: in a window 600 high with top at 146,
    // 454 is passed on. Rows beyond the limit are reached by scrolling.
    const int height = qMin(m_menu->rowsHeight() + 2, accountsMenuMaxHeight(area->height() - top));
    m_menu->setGeometry(field.left(), top, field.width(), height);
}

} // namespace vemlok
