#pragma once

#include "shared/services/quick_commands/quick_command_record.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

class QLabel;
class QPlainTextEdit;

namespace vemlok {

template <typename T>
class Task;
class ProviderContainer;
class TextField;
class ToggleSwitch;

// What the quick command editor hands back: title and body trimmed and not empty, the heading trimmed.
struct QuickCommandEditResult final {
    QString title;
    QString body;
    QString groupTitle;
    std::optional<int> intervalDays;
    std::optional<int> warningDays;
    bool repeatable = true;

    bool operator==(const QuickCommandEditResult&) const = default;
};

// The editor's save check over the raw field texts: the result, or the message that keeps it open.
std::variant<QuickCommandEditResult, QString> checkQuickCommandEdit(const QString& title, const QString& body,
                                                                    const QString& groupTitle,
                                                                    const QString& interval,
                                                                    const QString& warning, bool repeatable);

// "Nytt kortkommando" / "Redigera kortkommando".
class QuickCommandEditDialog final : public QDialog {
    Q_OBJECT

public:
    QuickCommandEditDialog(const std::optional<QuickCommandRecord>& existing,
                           const QStringList& groupSuggestions, QWidget* parent = nullptr);

    const std::optional<QuickCommandEditResult>& editResult() const { return m_result; }

private:
    void save();
    void setError(const QString& text);
    void updateRepeatable();

    TextField* m_title;
    QPlainTextEdit* m_body;
    TextField* m_group;
    ToggleSwitch* m_oneOff;
    TextField* m_interval;
    TextField* m_warning;
    QLabel* m_error;
    bool m_repeatable;
    std::optional<QuickCommandEditResult> m_result;
};

// "Företagets kortkommandon": the given company's own quick commands, each to edit or delete.
class QuickCommandManagerDialog final : public QDialog {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> create;
        std::function<void(const QuickCommandRecord&)> edit;
        std::function<void(const QuickCommandRecord&)> remove;
    };
    QuickCommandManagerDialog(const QList<QuickCommandRecord>& records, Actions actions,
                              QWidget* parent = nullptr);
};

// The quick commands of `records` that belong to the company itself, in order.
QList<QuickCommandRecord> companyOwnQuickCommands(const QList<QuickCommandRecord>& records,
                                                  const QString& companyId);

// Opens the editor for a new (`existing` none) or an edited company quick command and stores the result.
Task<void> openCompanyQuickCommandEditor(QWidget* context, ProviderContainer& container,
                                         std::optional<QuickCommandRecord> existing,
                                         QStringList groupSuggestions);

// Opens the manager over the company's own quick commands among `records`.
Task<void> openQuickCommandManager(QWidget* context, ProviderContainer& container,
                                   QList<QuickCommandRecord> records, QStringList groupSuggestions);

} // namespace vemlok
