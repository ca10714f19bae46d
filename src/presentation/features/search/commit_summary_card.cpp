#include "presentation/features/search/commit_summary_card.h"

#include "domain/entities/commit.h"
#include "presentation/features/search/commit_text_rules.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vemlok {

// Stand-in until the search screen's work fills it in.
CommitSummaryCard::CommitSummaryCard(ProviderContainer&, const Commit& commit, std::function<void()>,
                                     QWidget* parent)
    : QFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(commitTitle(commit), this));
}

} // namespace vemlok
