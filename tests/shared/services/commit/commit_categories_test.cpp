/*
 * Follows the commit categories from the fixed catalogue to the lists that the entry form shows.
 * The catalogue holds 36 fixed categories and then 90 made from criteria, and the views for other
 * subsystems are drawn from it. Quick command records enter in two ways: a global record with the
 * key of a category overrides or hides that category, while a usable record without a key becomes
 * a category of its own, with "qc_" before its id. entryFormCategories applies both and arranges
 * the result in groups. Ids, counts and positions are fixed here, so changes to the catalogue data
 * must be matched.
 */
#include "shared/services/commit/category_icons.h"
#include "shared/services/commit/commit_categories.h"
#include "shared/services/commit/entry_form_categories.h"
#include "shared/services/commit/mbid_criteria.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Throws on an unknown id, so a mistyped one ends the test with the id in the message instead of
// reading an empty optional. It returns a copy, which tests change freely to build expected
// values.
CommitCategory builtIn(const QString& id) {
    const auto category = categoryById(commitCategoryCatalogue(), id);
    if (!category)
        throw std::invalid_argument(id.toStdString());
    return *category;
}

TEST(CommitCategoryCatalogue, HoldsTheFixedCategoriesThenOnePerCriterion) {
    const QList<CommitCategory>& catalogue = commitCategoryCatalogue();
    // Fatal on purpose: the lines below index up to 125 and would read past the end of a shorter
    // list.
    ASSERT_EQ(catalogue.size(), 126);
    EXPECT_EQ(catalogue[0].id, "buller");
    EXPECT_EQ(catalogue[35].id, "ovrigt");
    EXPECT_EQ(catalogue[36].id, "MBiD:2.0:01:O:1");
    EXPECT_EQ(catalogue[125].id, "MBiD:2.0:15:V:7");
    for (int i = 0; i < 36; ++i) {
        SCOPED_TRACE(catalogue[i].id.toStdString());
        // Position matters: the first eight, 0 to 7, are not repeatable, and the other fixed ones
        // are. A new category has to go on the right side of that line.
        EXPECT_EQ(catalogue[i].repeatable, i >= 8);
        EXPECT_EQ(catalogue[i].icon, complianceIconFor(catalogue[i].id));
        // The line above could pass for an id missing from the table, with the default icon on
        // both sides. Asking with "none" as the fallback tells the two apart.
        EXPECT_NE(complianceIconFor(catalogue[i].id, QStringLiteral("none")), "none"); // in the icon table
        EXPECT_FALSE(catalogue[i].requiresRegelcenter);
        EXPECT_EQ(catalogue[i].programId, std::nullopt);
    }
    EXPECT_EQ(builtIn("ovrigt").regulation, std::nullopt);
    EXPECT_EQ(builtIn("pcb").tags, QStringList({"pcb", "besiktning"}));
}

struct Lead {
    const char* what;
    CommitCategory category;
    int warningDays;
};

TEST(CommitCategoryCatalogue, WarningLeadsAreAQuarterOfTheIntervalWithinOneAndTheInterval) {
    // These two test the limits of the range: a lead of 20 is cut to the interval of 10, and an
    // interval of 0 still gives a lead of 1.
    const QList<CommitCategory> quick =
        categoriesFromQuickCommands({{.id = "a", .title = "Tio dagar", .intervalDays = 10, .warningDays = 20},
                                     {.id = "b", .title = "Noll dagar", .intervalDays = 0}});
    // The quarter is rounded to the nearest day: 14 / 4 = 3.5 gives 4, 7 / 4 = 1.75 gives 2 and
    // 365 / 4 = 91.25 gives 91. An explicit lead goes before the quarter, as for radon. For the
    // criterion of 182 days the quarter would be 45.5, but the lead is 30, while ovrigt with 180
    // days keeps its full 45.
    const std::vector<Lead> leads = {
        {"buller, 14 days", builtIn("buller"), 4},
        {"avfall, 7 days", builtIn("avfall"), 2},
        {"ovrigt, 180 days", builtIn("ovrigt"), 45},
        {"pcb, 1825 days", builtIn("pcb"), 456},
        {"radon, explicit 365 of 3650", builtIn("radon"), 365},
        {"elanlaggning, 365 days", builtIn("elanlaggning"), 91},
        {"quick command 10 with 20", quick[0], 10},
        {"quick command 0", quick[1], 1},
        {"criterion of 7 days", builtIn("MBiD:2.0:02:V:5"), 2},
        {"criterion of 91 days", builtIn("MBiD:2.0:03:O:1"), 23},
        {"criterion of 182 days", builtIn("MBiD:2.0:03:V:4"), 30},
    };
    for (const Lead& lead : leads)
        EXPECT_EQ(lead.category.warningDays(), lead.warningDays) << lead.what;
}

TEST(CommitCategoryCatalogue, ACriterionBecomesACategory) {
    const CommitCategory first = builtIn("MBiD:2.0:01:O:1");
    EXPECT_EQ(first.title, "Digital felanmälan");
    EXPECT_EQ(first.actionType, "miljobyggnad");
    EXPECT_EQ(first.icon, "smartphone_outlined");
    EXPECT_EQ(first.regulation, "Miljöbyggnad iDrift 2.0");
    EXPECT_EQ(first.intervalDays, 3650);
    // A quarter of 3650 days would be over 900; the explicit 30 is what warningDays() returns.
    EXPECT_EQ(first.explicitWarningDays, 30);
    EXPECT_EQ(first.warningDays(), 30);
    EXPECT_FALSE(first.repeatable);
    EXPECT_TRUE(first.companyScope);
    EXPECT_TRUE(first.requiresRegelcenter);
    EXPECT_EQ(first.tags, QStringList({"miljobyggnad", "mb_area:resurser", "mb_indikator:kommunikation",
                                       "mb_scope:company"}));
    EXPECT_EQ(first.points, std::nullopt);
    EXPECT_EQ(first.maxPoints, std::nullopt);
    EXPECT_EQ(first.programId, "miljobyggnad");
    EXPECT_EQ(first.criterionId, "MBiD:2.0:01:O:1");
    // Requirement and evidence are taken from the criterion, so the test fixes the layout of the
    // note and not their wording. This relies on the first criterion being the one looked up
    // above.
    const MbIdCriterion& criterion = mbidCriteria().first();
    // Split into lines, this compares equal as long as requirement and evidence hold no line
    // breaks themselves; one inside either would give extra entries.
    EXPECT_EQ(first.suggestedNote->split('\n'),
              QStringList({"Miljöbyggnad iDrift 2.0: Digital felanmälan (Resurser • Kommunikation)",
                           "Obligatorisk", "Symbol: Mobiltelefon", "", "Att göra:", criterion.requirement, "",
                           "Verifikat (bevis):", criterion.evidence, "", "Kriterie-ID: MBiD:2.0:01:O:1"}));

    // An optional criterion carries points, and they are shown before "Valfri" in the second line
    // of the note. The mandatory one above has neither points nor a maximum.
    const CommitCategory optional = builtIn("MBiD:2.0:01:V:1");
    EXPECT_EQ(optional.suggestedNote->split('\n').at(1), "1p • Valfri");
    EXPECT_EQ(optional.points, 1);
    EXPECT_EQ(optional.maxPoints, 1);
    EXPECT_EQ(optional.tags.last(), "mb_scope:property");

    // Each of these is worth one point while its maximum is higher, so points and maxPoints cannot
    // stand in for each other.
    for (const auto& [id, maxPoints] : {std::pair("MBiD:2.0:11:V:2e", 5), std::pair("MBiD:2.0:03:V:3c", 3),
                                        std::pair("MBiD:2.0:14:V:1b", 2)}) {
        EXPECT_EQ(builtIn(id).points, 1) << id;
        EXPECT_EQ(builtIn(id).maxPoints, maxPoints) << id;
    }
}

TEST(CommitCategoryIcons, SymbolsAreLookedUpNormalised) {
    // Normalising trims, lowers the case, turns "å" into "a" and joins a run of spaces into one.
    // The lookup below does the same with a tab, so symbol names need not be spelled exactly like
    // the table.
    EXPECT_EQ(normalizeMbSymbol(QStringLiteral(" Gående  Person ")), "gaende person");
    EXPECT_EQ(mbIconForSymbol(QStringLiteral(" Gående \t Person ")), "directions_walk_outlined");
    EXPECT_EQ(mbIconForSymbol(QStringLiteral("Återvinningssymbol")), "loop_outlined");
    EXPECT_EQ(builtIn("MBiD:2.0:15:V:3b").icon, "bug_report_outlined");
    EXPECT_EQ(builtIn("MBiD:2.0:09:V:4").icon, "eco_outlined");           // Kvast
    EXPECT_EQ(builtIn("MBiD:2.0:05:V:2c").icon, "eco_outlined");          // Fläkt
    EXPECT_EQ(builtIn("MBiD:2.0:03:V:1").icon, "local_florist_outlined"); // Äpple
    // No id gives the default icon, while an unknown id gives the fallback passed in. Unlike
    // symbols, ids are matched by case, so "BULLER" is not "buller".
    EXPECT_EQ(complianceIconFor(std::nullopt), "fact_check");
    EXPECT_EQ(complianceIconFor(QStringLiteral("BULLER"), QStringLiteral("x")), "x");
}

TEST(CommitCategoryViews, ShowTheCatalogueToOtherSubsystems) {
    const QList<CommitCategoryInfo> infos = getBuiltInCommitCategories();
    ASSERT_EQ(infos.size(), 126);
    EXPECT_EQ(infos[3], (CommitCategoryInfo{.id = "radon",
                                            .title = "Radon (klagomål & tillsyn)",
                                            .actionType = "radon_followup",
                                            .regulation = builtIn("radon").regulation,
                                            .icon = "analytics",
                                            .intervalDays = 3650,
                                            .warningDays = 365,
                                            .repeatable = false}));
    // The 4 days that warningDays() works out for buller from its 14 are not handed on; radon
    // above shows 365 because that lead is explicit.
    EXPECT_EQ(infos[0].warningDays, std::nullopt); // the explicit lead only

    const QList<CommitCategoryGroup> groups = getBuiltInCategoryGroups();
    ASSERT_EQ(groups.size(), 5);
    EXPECT_EQ(builtInCategoryGroupTitles(),
              QStringList({"Vid klagomål", "Egenkontroll", "Extern kompetens / myndighet", "MiljöByggnad",
                           "Övrigt"}));
    EXPECT_EQ(groups[3].categoryIds.size(), 90);
    EXPECT_EQ(groups[3].categoryIds.first(), "MBiD:2.0:01:O:1");
    // The other four groups together name as many ids as there are fixed categories. A new fixed
    // category therefore needs a place in one of them, or this sum no longer fits.
    EXPECT_EQ(groups[0].categoryIds.size() + groups[1].categoryIds.size() + groups[2].categoryIds.size() +
                  groups[4].categoryIds.size(),
              36);

    // One seed per category, in catalogue order: 35 is the last fixed category and 36 the first
    // criterion. The body is the suggested note, and ovrigt has no lead because its own is not
    // explicit.
    const QList<BuiltInQuickCommandSeed> seeds = builtInQuickCommandSeeds();
    ASSERT_EQ(seeds.size(), 126);
    EXPECT_EQ(seeds[35], (BuiltInQuickCommandSeed{.key = "ovrigt",
                                                  .title = "Övrigt",
                                                  .body = "Övrig åtgärd registrerad för uppföljning.",
                                                  .intervalDays = 180}));
    EXPECT_EQ(seeds[36].body, builtIn("MBiD:2.0:01:O:1").suggestedNote);
    EXPECT_EQ(seeds[36].warningDays, 30);
}

// Sets id, scope and key last, over whatever the values hold, so callers state just the fields
// that they want to test.
QuickCommandRecord globalTemplate(const char* key, QuickCommandRecord values = {}) {
    values.id = QStringLiteral("t_") + key;
    values.scope = QuickCommandScope::global;
    values.key = QString::fromUtf8(key);
    return values;
}

TEST(GlobalTemplates, OverrideOrHideTheirCategory) {
    const QList<CommitCategory> applied = applyGlobalTemplateOverrides(
        commitCategoryCatalogue(),
        {{"buller", globalTemplate("buller", {.isHidden = true})},
         {"avfall",
          globalTemplate("avfall",
                         {.title = "  Sopor ", .body = "  ", .intervalDays = 14, .repeatable = false})},
         {"ovk", globalTemplate("ovk", {.title = " ", .body = " Egen OVK-mall ", .warningDays = 60})},
         {"MBiD:2.0:01:O:1",
          globalTemplate("MBiD:2.0:01:O:1", {.title = "Felanmälan i appen", .body = "Egen text"})},
         {"finns_inte", globalTemplate("finns_inte", {.title = "Ny"})}});

    // 126 less the hidden buller. The template for "finns_inte" matches no category and must not
    // add one, or this would be 126.
    ASSERT_EQ(applied.size(), 125);
    EXPECT_EQ(categoryById(applied, QStringLiteral("buller")), std::nullopt);

    // The expected value is the built-in category with just the overridden fields changed, so the
    // comparison also shows that the rest was left alone. The title is trimmed, and the blank body
    // does not replace the note.
    CommitCategory avfall = builtIn("avfall");
    avfall.title = "Sopor";
    avfall.intervalDays = 14;
    avfall.repeatable = false;
    EXPECT_EQ(categoryById(applied, QStringLiteral("avfall")), avfall);

    // Here the title is the blank one and keeps the built-in text. The body becomes the note and
    // the lead in days becomes the explicit one.
    CommitCategory ovk = builtIn("ovk");
    ovk.suggestedNote = "Egen OVK-mall";
    ovk.explicitWarningDays = 60;
    EXPECT_EQ(categoryById(applied, QStringLiteral("ovk")), ovk);

    // A criterion takes the new title but not the new body: "Egen text" is dropped and the
    // built-in note stays.
    const CommitCategory criterion = *categoryById(applied, QStringLiteral("MBiD:2.0:01:O:1"));
    EXPECT_EQ(criterion.title, "Felanmälan i appen");
    EXPECT_EQ(criterion.suggestedNote, builtIn("MBiD:2.0:01:O:1").suggestedNote);
    EXPECT_TRUE(criterion.companyScope);
}

TEST(QuickCommandCategories, UsableRecordsBecomeCategories) {
    // The first record has a blank id and the second a blank title, so neither can become a
    // category and two of the four are left.
    const QList<CommitCategory> categories =
        categoriesFromQuickCommands({{.id = " ", .title = "Utan id"},
                                     {.id = "q1", .title = "  "},
                                     {.id = "q2",
                                      .scope = QuickCommandScope::global,
                                      .title = " Rond ",
                                      .body = " Gick ronden. ",
                                      .warningDays = 3,
                                      .repeatable = false},
                                     {.id = "q3", .title = "Städning", .body = "  "}});
    ASSERT_EQ(categories.size(), 2);
    // The record names no interval, so it gets 180 days. Title and body are trimmed, and the scope
    // decides both the icon and the second tag.
    EXPECT_EQ(categories[0], (CommitCategory{.id = "qc_q2",
                                             .title = "Rond",
                                             .actionType = "quick_command",
                                             .icon = "public_outlined",
                                             .suggestedNote = "Gick ronden.",
                                             .tags = {"quick_command", "scope:global"},
                                             .intervalDays = 180,
                                             .explicitWarningDays = 3,
                                             .repeatable = false}));
    // This record states no scope and is treated as the company's. Its blank body becomes no note
    // at all, not an empty one.
    EXPECT_EQ(categories[1].icon, "business_outlined");
    EXPECT_EQ(categories[1].tags, QStringList({"quick_command", "scope:company"}));
    EXPECT_EQ(categories[1].suggestedNote, std::nullopt);
    EXPECT_TRUE(categories[1].repeatable);
}

QStringList idsOf(const QList<CommitCategory>& categories) {
    QStringList ids;
    for (const CommitCategory& c : categories)
        ids.append(c.id);
    return ids;
}

QStringList titlesOf(const QList<CategoryGroup>& groups) {
    QStringList titles;
    for (const CategoryGroup& g : groups)
        titles.append(g.title);
    return titles;
}

// leadingCategoryIds is compared with the start of the category list, and categoryCount covers the
// rest. groupTitles and firstIdsOfComplaints are compared in full, so the latter must list all the
// ids of its group.
struct FormCase {
    const char* name;
    QList<QuickCommandRecord> records;
    QStringList leadingCategoryIds;
    qsizetype categoryCount;
    QStringList groupTitles;
    QStringList firstIdsOfComplaints;
};

TEST(EntryFormCategories, ListsQuickCommandsBeforeTheCatalogueAndGroupsThem) {
    // The expected titles and ids come from the built-in groups themselves, so each case spells
    // out only what its records change.
    const QStringList builtInTitles = builtInCategoryGroupTitles();
    const QStringList complaints = builtInCategoryGroupCatalogue()[0].categoryIds;
    // A hidden template takes buller out of the categories, but its group goes on listing the id,
    // so code that walks a group must cope with an id that has no category. Quick commands stand
    // before the catalogue in the order of their records, with hidden ones left out.
    const std::vector<FormCase> cases = {
        {"no records: the catalogue alone", {}, {"buller"}, 126, builtInTitles, complaints},
        {"a hidden template removes its category, its group still names it",
         {globalTemplate("buller", {.isHidden = true})},
         {"elektromagnetiska_falt"},
         125,
         builtInTitles,
         complaints},
        {"a heading naming a built-in group joins it at the front",
         {{.id = "k1", .groupTitle = " vid KLAGOMÅL ", .title = "Grannbråk"}},
         {"qc_k1", "buller"},
         127,
         builtInTitles,
         QStringList{"qc_k1"} + complaints},
        {"no heading: the company's group comes before the built-in ones",
         {{.id = "c1", .title = "Trappstädning"},
          {.id = "g1", .scope = QuickCommandScope::global, .title = "Global rond"},
          {.id = "h1", .title = "Dold", .isHidden = true},
          {.id = "c2", .groupTitle = "  ", .title = "Snöskottning"}},
         {"qc_c1", "qc_g1", "qc_c2", "buller"},
         129,
         QStringList{"Företagets kortkommandon", "Globala kortkommandon"} + builtInTitles,
         complaints},
        {"a template whose key names no category adds and removes nothing",
         {globalTemplate("finns_inte", {.title = "Ny"})},
         {"buller"},
         126,
         builtInTitles,
         complaints},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryFormCategories form = entryFormCategories(c.records);
        EXPECT_EQ(idsOf(form.categories).mid(0, c.leadingCategoryIds.size()), c.leadingCategoryIds);
        // Of the four records without a heading one is hidden, which gives 126 + 3 = 129.
        EXPECT_EQ(form.categories.size(), c.categoryCount);
        EXPECT_EQ(titlesOf(form.groups), c.groupTitles);
        const auto complaintsGroup =
            std::find_if(form.groups.begin(), form.groups.end(),
                         [](const CategoryGroup& g) { return g.title == "Vid klagomål"; });
        // Must come before the iterator is read below, since the end of the list cannot be
        // dereferenced.
        ASSERT_NE(complaintsGroup, form.groups.end());
        EXPECT_EQ(complaintsGroup->categoryIds, c.firstIdsOfComplaints);
        // Also holds for the record headed " vid KLAGOMÅL ": it is matched without regard to case
        // or outer spaces, and the group keeps its built-in title and description.
        EXPECT_EQ(complaintsGroup->description, "Snabbknappar när boende eller verksamhet anmäler problem.");
    }
}

TEST(EntryFormCategories, QuickCommandGroupsKeepTheirFirstHeadingAndDescription) {
    // Record c joins a although its heading differs in case and spaces, and the spelling that came
    // first is kept. Record b has no heading and goes to the company's group, which d then joins
    // by writing its name.
    const EntryFormCategories form =
        entryFormCategories({{.id = "a", .groupTitle = "Ronder", .title = "A"},
                             {.id = "b", .title = "B"},
                             {.id = "c", .groupTitle = " RONDER ", .title = "C"},
                             {.id = "d", .groupTitle = "företagets KORTKOMMANDON", .title = "D"}});
    ASSERT_GE(form.groups.size(), 2);
    // A heading of the company's own choosing gets no description, unlike the company group below.
    EXPECT_EQ(form.groups[0], (CategoryGroup{.title = "Ronder", .categoryIds = {"qc_a", "qc_c"}}));
    EXPECT_EQ(form.groups[1], (CategoryGroup{.title = "Företagets kortkommandon",
                                             .description = "Egna mallar som gäller bara för ditt företag.",
                                             .categoryIds = {"qc_b", "qc_d"}}));
    // The editor gets the headings in alphabetical order, each listed once. "Globala
    // kortkommandon" is offered although no record here is global, so the list is wider than the
    // groups in use.
    EXPECT_EQ(form.editorGroupTitles,
              QStringList({"Egenkontroll", "Extern kompetens / myndighet", "Företagets kortkommandon",
                           "Globala kortkommandon", "MiljöByggnad", "Ronder", "Vid klagomål", "Övrigt"}));
}

} // namespace
} // namespace vemlok
