#pragma once

#include "presentation/features/admin/quick_commands/quick_commands_admin_rules.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vemlok {

template <typename T>
class Task;

// What the global edit dialog holds, as typed: the dialog opens with it and closes with it.
struct GlobalQuickCommandDraft final {
    QString title;
    QString body;
    QString heading;
    QString intervalDays = QStringLiteral("180");
    QString warningDays;
    bool repeatable = true;

    static GlobalQuickCommandDraft of(const QuickCommandRecord& record);
};

// The built-in edit dialog's input: the mode is "default", "repeatable" or "oneoff".
struct BuiltInQuickCommandDraft final {
    QString title;
    QString body;
    QString heading;
    QString intervalDays;
    QString warningDays;
    QString mode = QStringLiteral("default");
    bool hidden = false;

    static BuiltInQuickCommandDraft of(const BuiltInQuickCommand& builtIn);
    // The repeat flag it stands for: none for "default".
    std::optional<bool> repeatable() const;
};

// "Nytt globalt kortkommando" or "Redigera globalt kortkommando"; the draft after "Spara".
Task<std::optional<GlobalQuickCommandDraft>> showGlobalEditDialog(const QWidget* context, bool isNew,
                                                                  GlobalQuickCommandDraft draft);
// "Redigera globalt kortkommando (<key>)"; the draft after "Spara".
Task<std::optional<BuiltInQuickCommandDraft>> showBuiltInEditDialog(const QWidget* context,
                                                                    BuiltInQuickCommandSeed seed,
                                                                    QStringList headings,
                                                                    BuiltInQuickCommandDraft draft);

} // namespace vemlok
