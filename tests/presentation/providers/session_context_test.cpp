/*
 * Exercises the notifier that keeps the selected property and unit of a session. Each setter
 * cleans its input, replaces its own half of the state, publishes the result and returns it, so
 * the tests compare the returned value with what the container then holds.
 */
#include "core/providers/provider_container.h"
#include "presentation/providers/session_context.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

class SessionContextTest : public ::testing::Test {
protected:
    SessionContextState state() { return m_container.read(sessionContextProvider); }

    ProviderContainer m_container;
    // Must stay below m_container, as its initialiser reads from that member.
    std::shared_ptr<SessionContextNotifier> m_notifier = m_container.read(sessionContextProvider.notifier());
};

TEST_F(SessionContextTest, PropertyIsTrimmedAndBlankClearsIt) {
    // Each input that clears follows one that sets a value, so an empty result shows that the
    // selection was removed and not merely never made.
    const QList<std::pair<std::optional<QString>, std::optional<QString>>> cases{
        {" p1 ", "p1"},        {"", std::nullopt}, {"p2", "p2"},
        {"   ", std::nullopt}, {"p3", "p3"},       {std::nullopt, std::nullopt},
    };
    for (const auto& [given, selected] : cases) {
        EXPECT_EQ(m_notifier->setProperty(given).propertyId, selected);
        EXPECT_EQ(state().propertyId, selected);
    }
}

TEST_F(SessionContextTest, PropertyAndUnitAreIndependent) {
    m_notifier->setProperty("p1");
    EXPECT_EQ(m_notifier->setUnit(" u1"), (SessionContextState{.propertyId = "p1", .unitId = "u1"}));
    EXPECT_EQ(m_notifier->setProperty("p2"), (SessionContextState{.propertyId = "p2", .unitId = "u1"}));
    EXPECT_EQ(m_notifier->setUnit(""), (SessionContextState{.propertyId = "p2", .unitId = std::nullopt}));
}

TEST_F(SessionContextTest, EveryCallIsPublishedEvenWithoutAChange) {
    int published = 0;
    const auto subscription =
        m_container.listen(sessionContextProvider, [&published](const SessionContextState&) { ++published; });
    m_notifier->setProperty("p1");
    m_notifier->setProperty("p1");
    // No unit was selected, so this changes nothing, yet it counts as the third publication.
    m_notifier->setUnit(std::nullopt);
    EXPECT_EQ(published, 3);
}

} // namespace
} // namespace vemlok
