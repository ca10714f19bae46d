/*
 * Runs one table of commits through commitShownText, mostly transcripts that are absent, blank or
 * hold nothing beyond an attachment list or a performer line. The fallback text follows the action
 * type, while real text ahead of the attachments is shown without them.
 */
#include "domain/entities/commit.h"
#include "presentation/features/commit_detail/commit_detail_rules.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(CommitShownTextTest, AnEntryWithNothingLeftToShowSaysSoByItsKind) {
    const struct {
        const char* name;
        const char* actionType;
        // A missing transcript and one of blanks are separate rows, since std::nullopt and " \n "
        // reach the function as different values yet must give the same fallback.
        std::optional<QString> transcript;
        const char* shown;
    } cases[] = {
        {"no transcript", "ovk", std::nullopt, "Ingen transkript"},
        {"a blank transcript", "ovk", QStringLiteral(" \n "), "Ingen transkript"},
        {"only attachments", "ovk", QStringLiteral("Bilagor:\n- a.pdf | url=/f/a"), "Ingen transkript"},
        {"only who performed it", "ovk", QStringLiteral("Utförd av: Karin Berg"), "Ingen transkript"},
        {"a simple event without a note", "handelse", std::nullopt, "Ingen anteckning"},
        {"text before the attachments", "ovk",
         QStringLiteral("Bytte filter.\n\nBilagor:\n- a.pdf | url=/f/a"), "Bytte filter."},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, as all rows share one expectation.
        SCOPED_TRACE(c.name);
        const Commit commit{.id = UniqueId(QStringLiteral("e1")),
                            .companyId = UniqueId(QStringLiteral("c1")),
                            .createdBy = UniqueId(QStringLiteral("u1")),
                            .propertyId = UniqueId(QStringLiteral("house")),
                            .source = ZevivoVource::manual,
                            .actionType = QString::fromUtf8(c.actionType),
                            .transcript = c.transcript};
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(commitShownText(commit), QString::fromUtf8(c.shown));
    }
}

} // namespace
} // namespace vemlok
