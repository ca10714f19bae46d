#pragma once

#include <QStringList>

class QWidget;

namespace vemlok {

template <typename T>
class Task;

enum class LeftOutChoice { tryAgain, saveAnyway, cancel };

// Says how many files, and which, were left out of a package because they could not be fetched or
// read ("<property> – <file>: <why>" each), and asks whether to try them again, save the package
// without them, or leave it unsaved. Closing the dialog otherwise leaves it unsaved.
Task<LeftOutChoice> askAboutLeftOutFiles(const QWidget* context, QStringList files);

} // namespace vemlok
