/*
 * Feeds sanitizeTag a table of values and compares exact results: letters are lowercased, runs of
 * spaces, brackets and underscores shrink to one underscore, those at the edges vanish, hyphens
 * and colons survive, and nullopt or bare asterisks give an empty string.
 */
#include "shared/services/commit/commit_tags.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(SanitizeTag, KeepsSwedishLettersAndCollapsesEverythingElse) {
    const struct {
        std::optional<QString> value;
        const char* tag;
    } cases[] = {
        {std::nullopt, ""},
        {QStringLiteral("Radonmätning (Klagomål)"), "radonmätning_klagomål"},
        {QStringLiteral("  __OVK -- Ventilation!!  "), "ovk_--_ventilation"},
        {QStringLiteral("BBR 5:2 / Brand"), "bbr_5:2_brand"},
        {QStringLiteral("Müller Café"), "müller_café"},
        {QStringLiteral("***"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeTag(c.value), QString::fromUtf8(c.tag)) << c.tag;
}

} // namespace
} // namespace vemlok
