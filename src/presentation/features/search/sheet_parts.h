#pragma once

#include <QString>

#include <exception>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vemlok {

class TextField;

// The pieces the property sheets are built from.

// A scrolling column filling the sheet; its layout takes the sheet's content.
QVBoxLayout* makeSheetColumn(QWidget* sheet);
QLabel* makeSheetTitle(const QString& text);
QLabel* makeSheetSubtitle(const QString& text);
QLabel* makeSectionTitle(const QString& text);
// A field whose error goes as soon as its text changes.
TextField* makeFormField(const QString& label, const QString& objectName);
// The field with an explanatory line under it.
QWidget* withHelperText(TextField* field, const QString& helper);
QHBoxLayout* sideBySide(QWidget* left, QWidget* right);
QPlainTextEdit* makeNotesField(const QString& objectName);
// A filled button with an icon, right-aligned in its own row.
QPushButton* makeSheetButton(const QString& text, const QString& iconName, const QString& objectName);
// While busy every text field and button of the sheet is disabled and the main button shows a
// progress ring.
void setSheetBusy(QWidget* sheet, QPushButton* mainButton, bool busy);
// Scrolls the sheet's column to its topmost field with an error and puts the cursor there, once
// the error texts have taken their room.
void revealFirstError(QWidget* sheet);

} // namespace vemlok
