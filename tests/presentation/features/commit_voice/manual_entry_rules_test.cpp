/*
 * Checks the rules behind a manual entry form by calling plain functions with small hand-built
 * inputs and comparing the flags, Swedish texts, dates and ids they return. The tests share no
 * mutable state, so they can run in any order. Table-driven cases carry both input and expected
 * result, and a trace or streamed note names the failing row. The expected texts are exact, so a
 * change of wording or punctuation in the rules has to be made here too.
 */
#include "presentation/features/commit_voice/manual_entry_rules.h"
#include "presentation/features/search/search_screen_rules.h"
#include "presentation/providers/session_context.h"
#include "shared/rbac/rbac.h"
#include "shared/services/commit/entry_form_categories.h"
#include "stockholm_zone.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// The id is the same for each result, so the flag tests can differ only through the three
// booleans; other fields keep their defaults.
CommitCategory category(bool repeatable, bool requiresRegelcenter, bool companyScope = false) {
    CommitCategory result;
    result.id = QStringLiteral("c");
    result.repeatable = repeatable;
    result.requiresRegelcenter = requiresRegelcenter;
    result.companyScope = companyScope;
    return result;
}

TEST(ManualEntryRules, SwitchTextsAndWhatShows) {
    // The last two rows pass switchOn as false yet expect a checked switch: a category that
    // requires it, or one that is not repeatable, overrides the user's choice. The one-off row
    // also shows that this happens without requiresRegelcenter, and with a different title.
    const struct {
        const char* name;
        std::optional<CommitCategory> category;
        bool switchOn;
        const char* title;
        bool checked;
        // Compared with optionalRegelcenter, so false marks the rows where the category, not the
        // user, decides the switch.
        bool enabled;
        bool updateExisting;
        bool assignee;
    } cases[] = {
        {"no category, switch off", std::nullopt, false, "Spara även i Zezavovazar", false, true, false,
         false},
        {"optional, switch on", category(true, false), true, "Spara även i Zezavovazar", true, true, true,
         true},
        {"requires", category(true, true), false, "Zezavovazar (krävs för poäng)", true, false, true, false},
        {"one-off", category(false, false), false, "Zezavovazar (krävs för klagomål)", true, false, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ManualEntryFlags flags = manualEntryFlags(c.category, std::nullopt, c.switchOn);
        EXPECT_EQ(flags.switchTitle, QString::fromUtf8(c.title));
        EXPECT_EQ(flags.switchChecked, c.checked);
        EXPECT_EQ(flags.optionalRegelcenter, c.enabled);
        EXPECT_EQ(flags.showUpdateExisting, c.updateExisting);
        EXPECT_EQ(flags.showAssignee, c.assignee);
    }
    EXPECT_EQ(manualEntryFlags(category(false, false), std::nullopt, false).switchSubtitle,
              "Visas i Zezavovazar tills arbetsuppgiften är klar");
    // Company scope alone hides the extra properties here, since the category is repeatable and no
    // property is locked.
    EXPECT_FALSE(manualEntryFlags(category(true, false, true), std::nullopt, false).showExtraProperties);
    // A property id locks the form only if something is left after trimming: " P1 " locks it,
    // while two blanks count as no id.
    const ManualEntryFlags locked = manualEntryFlags(std::nullopt, QStringLiteral(" P1 "), false);
    EXPECT_TRUE(locked.locked);
    EXPECT_FALSE(locked.showExtraProperties);
    EXPECT_FALSE(manualEntryFlags(std::nullopt, QStringLiteral("  "), false).locked);
}

TEST(ManualEntryRules, OnlyAPrivateCustomerIsLocked) {
    // The leading blank entry proves that unusable ids are skipped: the first permitted id with
    // content, "P1", is the fallback when the session has no property.
    const QStringList permitted{QStringLiteral(" "), QStringLiteral("P1")};
    EXPECT_EQ(resolveLockedPropertyId(Role::privatkund, SessionContextState{}, permitted), "P1");
    // The session's property wins over the permitted list, even though "P2" is not in that list,
    // and it comes back trimmed.
    EXPECT_EQ(resolveLockedPropertyId(Role::privatkund,
                                      SessionContextState{.propertyId = QStringLiteral(" P2 ")}, permitted),
              "P2");
    for (Role role : {Role::admin, Role::forvaltare, Role::myndighet})
        EXPECT_EQ(resolveLockedPropertyId(role, SessionContextState{}, permitted), std::nullopt);
}

TEST(ManualEntryRules, PointLevelsStartAtOne) {
    CommitCategory scored;
    scored.maxPoints = 5;
    EXPECT_EQ(pointLevels(scored), (QList<int>{1, 2, 3, 4, 5}));
    // The shown value is the user's choice if there is one, then the category's own points, then
    // 1.
    EXPECT_EQ(shownPoints(scored, std::nullopt), 1);
    EXPECT_EQ(shownPoints(scored, 4), 4);
    scored.points = 2;
    EXPECT_EQ(shownPoints(scored, std::nullopt), 2);
    // A single level leaves nothing to choose, so the list is empty rather than {1}.
    scored.maxPoints = 1;
    EXPECT_TRUE(pointLevels(scored).isEmpty());
    EXPECT_EQ(pointsHelpText(5), "Kriteriet kan ge 1–5 poäng. Välj vilken nivå som är uppfylld.");
}

TEST(ManualEntryRules, IntervalsCountCalendarDaysAcrossSummerTime) {
    // Swedish summer time starts on 31 March 2024, so local midnight on 1 March to local midnight
    // on 1 April is 743 hours. Dividing that by 24 would truncate to 30; the expected 31 holds
    // only if calendar dates are counted.
    const test::StockholmZone zone;
    const QDate first(2024, 3, 1);
    const struct {
        QDate nextDue;
        std::optional<int> days;
    } cases[] = {
        {QDate(2024, 3, 31), 30}, {QDate(2024, 4, 1), 31},           {QDate(2024, 3, 2), 1},
        {first, std::nullopt},    {QDate(2024, 2, 1), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nextDue.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(selectedIntervalDays(first, c.nextDue), c.days);
        // The line exists exactly when the interval does, and it ends with a full stop, unlike the
        // reminder line on the details card.
        EXPECT_EQ(formIntervalLine(first, c.nextDue),
                  c.days ? std::optional(QStringLiteral("Standardpåminnelse: var %1 dag.").arg(*c.days))
                         : std::nullopt);
    }
    EXPECT_EQ(selectedIntervalDays(std::nullopt, first), std::nullopt);
    EXPECT_EQ(formIntervalLine(first, QDate(2024, 3, 2)), "Standardpåminnelse: var 1 dag.");
}

TEST(ManualEntryRules, DetailsCardLines) {
    CommitCategory one;
    one.intervalDays = 1;
    one.explicitWarningDays = 1;
    EXPECT_EQ(detailReminderLine(one), "Standardpåminnelse: var 1 dag");
    EXPECT_EQ(detailWarningLine(one), "Varning inom 1 dagar");
    CommitCategory half;
    // No explicit warning is set, so the warning is derived from the interval: 180 days gives 45,
    // a quarter. The category above has its own warning value, which is used as it is.
    half.intervalDays = 180;
    EXPECT_EQ(detailReminderLine(half), "Standardpåminnelse: var 180 dagar");
    EXPECT_EQ(detailWarningLine(half), "Varning inom 45 dagar");
    half.companyScope = true;
    EXPECT_EQ(detailScopeLine(half), "Omfattning: hela företaget");
}

TEST(ManualEntryRules, TitlesFromNotes) {
    const QString eighty(80, QLatin1Char('a'));
    // A title ends at the first sentence mark or line break, without the mark. If nothing is left,
    // as with a blank note or one that opens with a full stop, "Observation" stands in. The
    // 80-letter note has no such break, so it is cut to 57 letters plus an ellipsis.
    const struct {
        QString note;
        QString title;
    } cases[] = {
        {QStringLiteral("Bytte filter. Allt fungerar."), QStringLiteral("Bytte filter")},
        {QStringLiteral("  Läcka i källaren!\nMer text"), QStringLiteral("Läcka i källaren")},
        {eighty, QString(57, QLatin1Char('a')) + QStringLiteral("…")},
        {QStringLiteral("   "), QStringLiteral("Observation")},
        {QStringLiteral(". börjar med punkt"), QStringLiteral("Observation")},
        {QStringLiteral("Rad ett\nRad två"), QStringLiteral("Rad ett")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deriveComplianceTitle(c.note), c.title) << c.note.toStdString();
    // Blanks before the cut are dropped.
    EXPECT_EQ(deriveComplianceTitle(QString(56, QLatin1Char('a')) + QStringLiteral(" bbbbbbbbbb")),
              QString(56, QLatin1Char('a')) + QStringLiteral("…"));
}

TEST(ManualEntryRules, RecordHelpers) {
    PropertyWebsiteRecord record;
    record.fingerprint = QStringLiteral("F");
    record.aliases = {QStringLiteral(" alias ")};
    // Without a usable payload value the alias is the fallback, and it is returned with its blanks
    // intact, whereas payload text is trimmed.
    EXPECT_EQ(recordUnitValue(record), " alias ");
    // A blank marketObjectId counts as absent, so the lookup moves on to marketObjectNumber, whose
    // JSON number is turned into text.
    record.rawPayload = makeRawPayload({{"marketObjectId", " "}, {"marketObjectNumber", 1101}});
    EXPECT_EQ(recordUnitValue(record), "1101");
    record.rawPayload = makeRawPayload({{"marketObjectId", " 77 "}});
    EXPECT_EQ(recordUnitValue(record), "77");
    // An empty fingerprint finds nothing, and matching is exact: " F" is not trimmed to fit "F".
    EXPECT_EQ(findRecordByFingerprint({record}, QString()), std::nullopt);
    EXPECT_EQ(findRecordByFingerprint({record}, QStringLiteral("F"))->fingerprint, "F");
    EXPECT_EQ(findRecordByFingerprint({record}, QStringLiteral(" F")), std::nullopt);
}

TEST(ManualEntryRules, TheSelectorsSearch) {
    const EntryFormCategories offered = entryFormCategories({});
    // Collects distinct ids, because a category may appear in more than one section and would
    // otherwise inflate the count below.
    const auto idsOf = [&](const QString& query) {
        QStringList ids;
        for (const CategorySection& section :
             visibleCategorySections(offered.categories, offered.groups, query))
            for (const CommitCategory& found : section.categories)
                if (!ids.contains(found.id))
                    ids.append(found.id);
        return ids;
    };
    // The query is trimmed and matched without regard to case or diacritics, so plain "KLAGOMAL"
    // can find "klagomål".
    EXPECT_EQ(idsOf(QStringLiteral(" KLAGOMAL ")).size(), 8);
    // An English word finds a category with a Swedish id, so the search covers more than the id.
    EXPECT_EQ(idsOf(QStringLiteral("noise")), QStringList{"buller"});
    EXPECT_TRUE(
        visibleCategorySections(offered.categories, offered.groups, QStringLiteral("zzzz")).isEmpty());
    // An empty query filters nothing and yields one section per group, while the unmatched query
    // above yields no sections at all rather than empty ones.
    EXPECT_EQ(visibleCategorySections(offered.categories, offered.groups, QString()).size(),
              offered.groups.size());
}

} // namespace
} // namespace vemlok
