#pragma once

class QWidget;

namespace vemlok {

class AdminConsole;

// The console's company selector, for the sections that work on the chosen company: a drop-down
// "Företag" of the allowed ids in ascending order, or a read-only row when there is one company.
// Choosing sets the console's selected company and reloads nothing.
QWidget* buildCompanySelector(AdminConsole& console, QWidget* parent = nullptr);

} // namespace vemlok
