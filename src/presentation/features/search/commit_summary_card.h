#pragma once

#include <QFrame>

#include <functional>
#include <memory>

namespace vemlok {

class ProviderContainer;
class WidgetRef;
struct Commit;

// The compact card of one journal entry; runs its tap action when clicked.
class CommitSummaryCard final : public QFrame {
    Q_OBJECT

public:
    CommitSummaryCard(ProviderContainer& container, const Commit& commit, std::function<void()> onTap,
                      QWidget* parent = nullptr);
    ~CommitSummaryCard() override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    std::unique_ptr<WidgetRef> m_ref;
};

} // namespace vemlok
