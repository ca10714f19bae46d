/*
 * Checks the state behind the voice commit page without any widgets. The view-model trims the
 * transcript and keeps it as a list of parts beside the chosen property and unit, and the
 * ownership list collects commit ids without repeats. Both are also read through a provider
 * container, as the application would.
 */
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "presentation/features/commit/commit_ownership.h"
#include "presentation/features/commit/commit_voice_view_model.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(CommitVoiceViewModel, KeepsTheTrimmedTextAndTheSelectionAsGiven) {
    CommitVoiceViewModel model;
    model.setTranscript(QStringLiteral("  Bytte filter \n"));
    EXPECT_EQ(model.state().transcriptParts, QStringList{"Bytte filter"});
    model.setProperty(QStringLiteral("P1"));
    model.setUnit(QString());
    EXPECT_EQ(model.state().propertyId, "P1");
    EXPECT_EQ(model.state().unitId, QString());
    // Blank text empties the parts instead of storing an empty one, and the chosen property stays.
    model.setTranscript(QStringLiteral("   "));
    EXPECT_TRUE(model.state().transcriptParts.isEmpty());
    EXPECT_EQ(model.state().propertyId, "P1");
}

TEST(CommitVoiceViewModel, LivesForTheRunAndOwnershipKeepsEachIdOnce) {
    // The draft store is made with the view-model but never used by it.
    ProviderContainer container({draftCommitRepositoryProvider.overrideWithValue(nullptr)});
    container.read(commitVoiceViewModelProvider.notifier())->setTranscript(QStringLiteral("Text"));
    EXPECT_EQ(container.read(commitVoiceViewModelProvider).transcript(), "Text");

    int changes = 0;
    auto subscription = container.listen(commitOwnershipProvider, [&](const QStringList&) { ++changes; });
    const auto owned = container.read(commitOwnershipProvider.notifier());
    owned->add(QStringLiteral("a"));
    owned->add(QStringLiteral("b"));
    // Adding "a" again must neither grow the list nor notify, so three adds give two changes.
    owned->add(QStringLiteral("a"));
    EXPECT_EQ(container.read(commitOwnershipProvider), (QStringList{"a", "b"}));
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace vemlok
