#pragma once

#include <QFrame>

#include <functional>

namespace vemlok {

class ProviderContainer;
struct Commit;

// The compact card of one journal entry; runs its tap action when clicked.
class CommitSummaryCard final : public QFrame {
    Q_OBJECT

public:
    CommitSummaryCard(ProviderContainer& container, const Commit& commit, std::function<void()> onTap,
                      QWidget* parent = nullptr);
};

} // namespace vemlok
