/*
 * Builds three modal dialogs as coroutines: a confirmation for deleting the rules, a property
 * picker and a one-line text editor. The first two build their widgets by hand on a centred card,
 * wait until the dialog is closed and then read the answer from a shared value that the button and
 * list handlers filled in. The text editor instead hands its result over through the overlay
 * route. Closing without a choice leaves the initial answer in place, which is false or none.
 */
#include "presentation/features/admin/users/document_import/import_dialogs.h"

#include "core/async/task.h"
#include "presentation/features/admin/users/document_import/import_choices.h"
#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/scrim_dialog.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace vemlok::document_import {
namespace {

// A dialog of the toolkit whose card is centred and at most `maximum` large.
class CentredDialog : public ScrimDialog {
public:
    CentredDialog(const QWidget* context, QSize maximum)
        : ScrimDialog(context)
        , m_maximum(maximum) {}

protected:
    // The card keeps a total of 48 pixels free across and 80 down, so it shrinks in a small
    // window. With a maximum of 520 x 600 in an area of 400 x 800 it becomes 352 x 600, placed at
    // (24, 100).
    QRect cardGeometry(QSize area) const override {
        const QSize size(qMin(m_maximum.width(), area.width() - 48),
                         qMin(m_maximum.height(), area.height() - 80));
        return QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
    }

private:
    QSize m_maximum;
};

// The shown properties of the picker, one line each.
class PickerModel final : public QAbstractListModel {
public:
    explicit PickerModel(std::optional<QString> currentId)
        : m_currentId(std::move(currentId)) {}

    // The reset makes an attached view drop its current row and selection, so whoever calls this
    // has to set the current row again afterwards.
    void setProperties(QList<PropertyWebsiteRecord> properties) {
        beginResetModel();
        m_properties = std::move(properties);
        endResetModel();
    }
    // The row must be in range, and the reference holds only until the next setProperties; copy
    // the record to keep it longer.
    const PropertyWebsiteRecord& at(int row) const { return m_properties[row]; }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: rows exist under the invalid root index, and no row has children.
        return parent.isValid() ? 0 : int(m_properties.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const PropertyWebsiteRecord& property = m_properties[index.row()];
        // The current property is recognised by its fingerprint, so the id given to the
        // constructor must be a fingerprint, not a name.
        const bool current = m_currentId && property.fingerprint == *m_currentId;
        switch (role) {
        case Qt::DisplayRole: {
            const QString street =
                property.address && property.address->street ? *property.address->street : QString();
            // The street goes on a second line of the same item; a property without one takes a
            // single line, so row heights differ.
            return street.isEmpty() ? property.name : property.name + QLatin1Char('\n') + street;
        }
        case Qt::DecorationRole:
            return current ? namedMaterialIcon(QStringLiteral("check_circle"), QColor(0x2e, 0x7d, 0x32))
                           : namedMaterialIcon(QStringLiteral("apartment"), QColor(0x60, 0x60, 0x60));
        case Qt::ToolTipRole:
            return property.aliases.isEmpty()
                       ? QVariant()
                       : QStringLiteral("Alias: ") + property.aliases.join(QStringLiteral(", "));
        default:
            return {};
        }
    }

private:
    std::optional<QString> m_currentId;
    QList<PropertyWebsiteRecord> m_properties;
};

} // namespace

// The count is only shown in the message. The context pointer is used before the coroutine
// suspends and not after it.
Task<bool> confirmDeleteAllRules(const QWidget* context, qsizetype count) {
    auto* dialog = new CentredDialog(context, QSize(440, 260));
    dialog->setObjectName(QStringLiteral("deleteAllRulesDialog"));
    auto* frame = new DialogFrame(QStringLiteral("Ta bort alla regler?"));
    frame->addMessage(
        QStringLiteral("Alla %1 sparade importregler kommer att tas bort. Detta kan inte ångras.")
            .arg(count));
    QPushButton* cancel = frame->addAction(QStringLiteral("Avbryt"));
    cancel->setObjectName(QStringLiteral("deleteAllRulesCancel"));
    QPushButton* yes = frame->addAction(QStringLiteral("Ta bort alla"), ButtonKind::filled);
    yes->setObjectName(QStringLiteral("deleteAllRulesConfirm"));
    yes->setStyleSheet(QStringLiteral("background: #d32f2f; color: white;"));
    auto* layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // Shared between the click handler and this coroutine, so the answer can be read after the
    // wait without touching the dialog. It starts as false, which covers cancelling and other ways
    // of closing.
    const auto answer = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The answer is stored before accept(), since accepting closes the dialog and lets the waiting
    // coroutine go on to read it.
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    auto closing = dialog->openUntilClosed();
    co_await std::move(closing);
    co_return *answer;
}

// The list, id and label are taken by value because a coroutine keeps its parameters across the
// suspension, whereas references could outlive what the caller passed.
Task<std::optional<PropertyWebsiteRecord>> pickProperty(const QWidget* context,
                                                        QList<PropertyWebsiteRecord> properties,
                                                        std::optional<QString> currentPropertyId,
                                                        QString recordLabel) {
    auto* dialog = new CentredDialog(context, QSize(520, 600));
    dialog->setObjectName(QStringLiteral("propertyPickerDialog"));
    auto* layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(24, 16, 24, 16);

    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(namedMaterialIcon(QStringLiteral("apartment"), QColor(0x60, 0x60, 0x60)).pixmap(24, 24));
    heading->addWidget(icon);
    heading->addWidget(makeTextLabel(QStringLiteral("Välj fastighet"), TextStyle::titleLarge, QFont::Bold),
                       1);
    QToolButton* close = makeIconButton(QStringLiteral("Stäng"));
    close->setObjectName(QStringLiteral("propertyPickerClose"));
    close->setIcon(namedMaterialIcon(QStringLiteral("close"), QColor(0x60, 0x60, 0x60)));
    heading->addWidget(close);
    layout->addLayout(heading);
    // A blank label gets no line at all rather than a bare "Post: ".
    if (!recordLabel.trimmed().isEmpty()) {
        QLabel* label = makeTextLabel(QStringLiteral("Post: ") + recordLabel.trimmed(), TextStyle::bodySmall);
        label->setObjectName(QStringLiteral("propertyPickerRecord"));
        layout->addWidget(label);
    }
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("propertyPickerSearch"));
    search->setPlaceholderText(QStringLiteral("Sök namn, adress…"));
    search->setClearButtonEnabled(true);
    search->addAction(namedMaterialIcon(QStringLiteral("search"), QColor(0x60, 0x60, 0x60)),
                      QLineEdit::LeadingPosition);
    layout->addWidget(search);

    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(makeTextLabel(QStringLiteral("Sortera:"), TextStyle::bodySmall));
    QPushButton* byName = makeChip(QStringLiteral("Namn"));
    byName->setObjectName(QStringLiteral("propertyPickerSortName"));
    QPushButton* byAddress = makeChip(QStringLiteral("Adress"));
    byAddress->setObjectName(QStringLiteral("propertyPickerSortAddress"));
    sortRow->addWidget(byName);
    sortRow->addWidget(byAddress);
    sortRow->addStretch();
    QLabel* count = makeTextLabel(QString(), TextStyle::bodySmall);
    count->setObjectName(QStringLiteral("propertyPickerCount"));
    sortRow->addWidget(count);
    layout->addLayout(sortRow);

    auto* model = new PickerModel(currentPropertyId);
    // A view does not take ownership of its model, so the dialog is made the parent and deletes
    // it.
    model->setParent(dialog);
    auto* list = new QListView;
    list->setObjectName(QStringLiteral("propertyPickerList"));
    list->setModel(model);
    // Items have one or two lines, so the view has to measure each rather than reuse the height of
    // the first.
    list->setUniformItemSizes(false);
    layout->addWidget(list, 1);
    QLabel* empty =
        makeTextLabel(QStringLiteral("Inga fastigheter matchar sökningen"), TextStyle::bodyMedium);
    empty->setObjectName(QStringLiteral("propertyPickerEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty, 1);

    // Each connection below holds its own copy of the apply closure. The sort mode is therefore
    // kept behind a shared pointer, so that a click on a chip is also seen by the copy that runs
    // on the next search edit.
    const auto mode = std::make_shared<PickerSortMode>(PickerSortMode::Name);
    // Brings the whole dialog in line with the search text and sort mode: list, chips, count and
    // the empty notice. It filters the full captured list each time, so shortening the query
    // brings properties back.
    const auto apply = [=] {
        const QList<PropertyWebsiteRecord> shown = pickerProperties(properties, search->text(), *mode);
        model->setProperties(shown);
        // Both chips are set from the mode, so clicking the one already active does not leave it
        // switched off.
        byName->setChecked(*mode == PickerSortMode::Name);
        byAddress->setChecked(*mode == PickerSortMode::Address);
        count->setText(QStringLiteral("%1 fastigheter").arg(shown.size()));
        // The list and the notice share the same stretch of the layout; exactly one of them is
        // shown.
        list->setVisible(!shown.isEmpty());
        empty->setVisible(shown.isEmpty());
        if (currentPropertyId) {
            // The model reset cleared the current row, so it is looked up again. When the search
            // hides the current property, no row becomes current.
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->at(row).fingerprint == *currentPropertyId)
                    list->setCurrentIndex(model->index(row));
            }
        }
    };
    // The dialog is the context object of the connections, so they end when it is destroyed.
    QObject::connect(search, &QLineEdit::textChanged, dialog, apply);
    QObject::connect(byName, &QPushButton::clicked, dialog, [=] {
        *mode = PickerSortMode::Name;
        apply();
    });
    QObject::connect(byAddress, &QPushButton::clicked, dialog, [=] {
        *mode = PickerSortMode::Address;
        apply();
    });
    // The first run fills the list, the count and the chip states before the dialog opens; until
    // then they are blank.
    apply();

    const auto chosen = std::make_shared<std::optional<PropertyWebsiteRecord>>();
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    // A click on a row chooses at once, without a confirm button. Marking the current property in
    // apply does not count as a choice, because setting the current index emits no clicked signal.
    // The record is copied out of the model, so it does not depend on the model after the dialog
    // closes.
    QObject::connect(list, &QListView::clicked, dialog, [=](const QModelIndex& index) {
        *chosen = model->at(index.row());
        dialog->accept();
    });
    search->setFocus();
    auto closing = dialog->openUntilClosed();
    co_await std::move(closing);
    co_return *chosen;
}

// An emptied field and a cancelled dialog give different results: saving returns an empty string,
// cancelling returns none. A caller can thus let the user clear a text.
Task<std::optional<QString>> editRecordText(const QWidget* context, QString label, QString value) {
    auto asking = showAppDialog<QString>(
        context, {.builder = [label, value](const OverlayRoute<QString>& route) {
            auto* frame = new DialogFrame(label);
            frame->setObjectName(QStringLiteral("editRecordTextDialog"));
            auto* field = new TextField(label);
            field->setObjectName(QStringLiteral("editRecordTextField"));
            field->setText(value);
            frame->addContent(field);
            QPushButton* cancel = frame->addAction(QStringLiteral("Avbryt"));
            cancel->setObjectName(QStringLiteral("editRecordTextCancel"));
            QPushButton* save = frame->addAction(QStringLiteral("Spara"), ButtonKind::filled);
            save->setObjectName(QStringLiteral("editRecordTextSave"));
            // The save button and the Enter key both end here. The route is captured by copy
            // because the builder receives it by reference, and the click comes after the builder
            // has returned.
            const auto done = [route, field] { route.pop(field->text().trimmed()); };
            QObject::connect(cancel, &QPushButton::clicked, frame, [route] { route.pop(); });
            QObject::connect(save, &QPushButton::clicked, frame, done);
            QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, frame, done);
            field->lineEdit()->setFocus();
            return frame;
        }});
    co_return co_await std::move(asking);
}

} // namespace vemlok::document_import
