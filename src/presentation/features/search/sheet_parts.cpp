/*
 * Builds the parts of a scrolling sheet and acts on a finished one. The maker functions give their
 * widgets no parent, so the layout a caller adds them to takes them over. revealFirstError and
 * setSheetBusy take only the sheet and find its fields by type among its descendants, so a new
 * field joins in without being registered. revealFirstError depends on the scroll area that
 * makeSheetColumn puts in and does nothing on a sheet without one.
 */
#include "presentation/features/search/sheet_parts.h"

#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/breakable_text.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace vemlok {
namespace {} // namespace

QVBoxLayout* makeSheetColumn(QWidget* sheet) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, content whose minimum width exceeds the viewport is cut off, so long
    // texts must be able to wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet's rounded surface shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    content->setObjectName(QStringLiteral("sheetContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(12);
    scroll->setWidget(content);
    // Installed as the sheet's own layout. A widget holds only one, so the sheet must have none
    // yet and this may run once per sheet.
    auto* outer = new QVBoxLayout(sheet);
    // Clear of the surface's rounded top corners also without a drag handle.
    outer->setContentsMargins(0, 16, 0, 0);
    outer->addWidget(scroll);
    return column;
}

QLabel* makeSheetTitle(const QString& text) {
    return makeTextLabel(breakableText(text), TextStyle::titleLarge, QFont::Bold);
}

QLabel* makeSheetSubtitle(const QString& text) {
    QLabel* label = makeTextLabel(breakableText(text), TextStyle::bodyMedium);
    label->setProperty("muted", true);
    return label;
}

QLabel* makeSectionTitle(const QString& text) {
    return makeTextLabel(breakableText(text), TextStyle::titleMedium, QFont::DemiBold);
}

TextField* makeFormField(const QString& label, const QString& objectName) {
    auto* field = new TextField(label);
    field->setObjectName(objectName);
    QObject::connect(field, &TextField::textChanged, field, [field] { field->setErrorText({}); });
    return field;
}

QWidget* withHelperText(TextField* field, const QString& helper) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(field);
    QLabel* line = makeTextLabel(helper, TextStyle::bodySmall);
    line->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(line);
    return box;
}

QHBoxLayout* sideBySide(QWidget* left, QWidget* right) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

QPlainTextEdit* makeNotesField(const QString& objectName) {
    auto* notes = new QPlainTextEdit;
    notes->setObjectName(objectName);
    notes->setPlaceholderText(QStringLiteral("Anteckningar"));
    // The height stays between two and three text lines plus 24 pixels: a line spacing of 16 gives
    // 56 to 72. The font is measured once, here.
    const int line = notes->fontMetrics().lineSpacing();
    notes->setMinimumHeight(2 * line + 24);
    notes->setMaximumHeight(3 * line + 24);
    return notes;
}

QPushButton* makeSheetButton(const QString& text, const QString& iconName, const QString& objectName) {
    QPushButton* button = makeButton(ButtonKind::filled, text);
    button->setObjectName(objectName);
    button->setIcon(materialIcon(iconName, Qt::white));
    return button;
}

void revealFirstError(QWidget* sheet) {
    // The sheet is the timer's context object, so the call is dropped if the sheet is destroyed
    // before the event loop gets to it.
    QTimer::singleShot(0, sheet, [sheet] {
        auto* scroll = sheet->findChild<QScrollArea*>();
        if (!scroll || !scroll->widget())
            return;
        QWidget* content = scroll->widget();
        TextField* first = nullptr;
        // findChildren follows the object tree, not the screen, so positions are compared: with
        // errors at y 180 and y 60, the field at 60 wins. Fields hidden within the content are
        // passed over.
        for (TextField* field : content->findChildren<TextField*>()) {
            if (field->errorText().isEmpty() || !field->isVisibleTo(content))
                continue;
            if (!first || field->mapTo(content, QPoint()).y() < first->mapTo(content, QPoint()).y())
                first = field;
        }
        if (!first)
            return;
        scroll->ensureWidgetVisible(first, 0, 24);
        first->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

void setSheetBusy(QWidget* sheet, QPushButton* mainButton, bool busy) {
    // Ending the busy state enables every field, notes box and button found, whatever state each
    // had before. The main button's ring is set last, after the loops.
    for (auto* field : sheet->findChildren<TextField*>())
        field->setEnabled(!busy);
    for (auto* notes : sheet->findChildren<QPlainTextEdit*>())
        notes->setEnabled(!busy);
    for (auto* button : sheet->findChildren<QPushButton*>())
        button->setEnabled(!busy);
    setButtonBusy(mainButton, busy, 18, 2);
}

} // namespace vemlok
