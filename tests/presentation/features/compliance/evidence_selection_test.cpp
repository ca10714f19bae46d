/*
 * Tests which compliance entries go into an evidence package and the text rules around that
 * choice. EvidenceSelection starts from filters on status and type, and manual ticks on properties
 * and entries then override them; the tests drive it through these calls and read the result as a
 * set of keys, a count or a text. The rule tests cover property names, sort order and the reading
 * of attachment lines from notes. Entries are handed to the selection as fresh copies, so
 * recognising them cannot rest on object addresses.
 */
#include "presentation/features/compliance/evidence_package.h"
#include "report_fixtures.h"
#include "stockholm_zone.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::reportEntry;
using test::reportModel;

const Timestamp now = Timestamp::local(2025, 3, 5, 9);

// A null category leaves the entry without one, so its type has to come from the title.
ComplianceEntry typed(const char* id, const char* title, const char* category, std::optional<Timestamp> due) {
    ComplianceEntry e = reportEntry(id, title, due);
    if (category)
        e.categoryId = QString::fromUtf8(category);
    return e;
}

// Alfa: one ok OVK, one overdue radon check. Beta: one warning OVK (category in other case), one undated
// elevator check without category.
QList<PropertyComplianceModel> candidates() {
    return {reportModel("alfa", "Alfa",
                        {typed("ovk", "OVK", "ovk", Timestamp::local(2026, 1, 1)),
                         typed("radon", "Radon", "radon", Timestamp::local(2024, 1, 1))}),
            reportModel("beta", "Beta",
                        {typed("ovk2", "OVK besiktning", " OVK ", Timestamp::local(2025, 3, 20)),
                         typed("hiss", "Hiss", nullptr, std::nullopt)})};
}

// Mirrors the format of the keys in selection(). The NUL between the parts keeps pairs apart that
// would otherwise join to the same text, such as a + bc and ab + c.
QString key(const char* fingerprint, const char* id) {
    return QString::fromUtf8(fingerprint) + QChar(0) + QString::fromUtf8(id);
}

TEST(EvidenceSelectionTest, DefaultsTakeApprovedEntriesOfEveryProperty) {
    const EvidenceSelection selection(candidates(), now);
    // Approved covers both ok and warning: the two OVK entries are in, the overdue radon check and
    // the undated elevator check are out.
    EXPECT_EQ(selection.selection(), QSet<QString>({key("alfa", "ovk"), key("beta", "ovk2")}));
    EXPECT_EQ(selection.countText(), QStringLiteral("2 kontroller i 2 fastigheter tas med"));
    // Category case and blanks do not split a type; the first entry met names it.
    QStringList labels;
    // Entries are counted whether chosen or not: Hiss and Radon show 1 each although neither is
    // selected.
    for (const auto& type : selection.visibleTypes())
        labels.append(type.second + QLatin1Char('=') +
                      QString::number(selection.typeCounts().value(type.first)));
    EXPECT_EQ(labels, QStringList({"Hiss=1", "OVK=2", "Radon=1"}));
}

TEST(EvidenceSelectionTest, TickingAnEntryChoosesItsProperty) {
    EvidenceSelection selection(candidates(), now);
    selection.setProperty("alfa", false);
    EXPECT_FALSE(selection.selection().contains(key("alfa", "ovk")));
    const PropertyComplianceModel alfa = candidates()[0];
    // Ticking one entry of a property that is off switches the property on again, and its other
    // entries then follow the filters: the approved OVK returns together with the ticked radon
    // check.
    selection.setEntry(alfa, alfa.entries[1], true);
    EXPECT_TRUE(selection.hasProperty("alfa"));
    EXPECT_EQ(selection.selection(),
              QSet<QString>({key("alfa", "ovk"), key("alfa", "radon"), key("beta", "ovk2")}));
    // Unticking every entry keeps the property chosen, with nothing in it.
    selection.setEntry(alfa, alfa.entries[0], false);
    selection.setEntry(alfa, alfa.entries[1], false);
    EXPECT_TRUE(selection.hasProperty("alfa"));
    EXPECT_EQ(selection.chosenEntries(alfa), 0);
}

TEST(EvidenceSelectionTest, FilterChangesDropTheOverridesTheyGovern) {
    const PropertyComplianceModel alfa = candidates()[0];
    const PropertyComplianceModel beta = candidates()[1];
    struct Case {
        const char* name;
        std::function<void(EvidenceSelection&)> change;
        bool radonOverrideKept;
        bool ovkOverrideKept;
    };
    for (const Case& c : {
             // The two status calls set values that agree with the default selection, and still
             // the override goes: the call itself clears the manual choices on entries of that
             // status.
             Case{"not approved toggled", [](EvidenceSelection& s) { s.setIncludeNotApproved(false); }, false,
                  true},
             Case{"approved toggled", [](EvidenceSelection& s) { s.setIncludeApproved(true); }, true, false},
             Case{"type of radon", [](EvidenceSelection& s) { s.setType("category:radon", true); }, false,
                  true},
             Case{"whole properties",
                  [](EvidenceSelection& s) {
                      // Off and on again: switching properties must leave the manual choices on
                      // their entries alone.
                      s.toggleAllProperties();
                      s.toggleAllProperties();
                  },
                  true, true},
         }) {
        SCOPED_TRACE(c.name);
        EvidenceSelection selection(candidates(), now);
        selection.setEntry(alfa, alfa.entries[1], true);  // overdue radon chosen by hand
        selection.setEntry(alfa, alfa.entries[0], false); // approved OVK left out by hand
        c.change(selection);
        // Without its override the overdue radon check falls out and the approved OVK comes back
        // in, so isChosen tells a kept override from a dropped one. The second check is negated
        // because that override is an exclusion.
        EXPECT_EQ(selection.isChosen(alfa, alfa.entries[1]), c.radonOverrideKept);
        EXPECT_EQ(!selection.isChosen(alfa, alfa.entries[0]), c.ovkOverrideKept);
    }
}

TEST(EvidenceSelectionTest, NoPropertyMeansNothingToCreate) {
    EvidenceSelection selection(candidates(), now);
    EXPECT_TRUE(selection.allPropertiesOn());
    // All properties are on at the start, so one toggle switches them off; the type list must then
    // be empty too, not just the selection.
    selection.toggleAllProperties();
    EXPECT_TRUE(selection.visibleTypes().isEmpty());
    EXPECT_TRUE(selection.selection().isEmpty());
    EXPECT_EQ(selection.countText(), QStringLiteral("Inga kontroller valda"));
}

TEST(EvidenceSelectionTest, WholePropertyTakesEveryEntryThenFollowsTheFiltersAgain) {
    EvidenceSelection selection(candidates(), now);
    const PropertyComplianceModel beta = candidates()[1];
    // The filters choose one of Beta's two entries. The first toggle adds the undated one; the
    // second does not clear the property but returns it to the filters' choice.
    selection.toggleWholeProperty(beta);
    EXPECT_EQ(selection.chosenEntries(beta), 2);
    selection.toggleWholeProperty(beta);
    EXPECT_EQ(selection.chosenEntries(beta), 1);
}

TEST(EvidenceRulesTest, NamesKeysAndOrder) {
    PropertyComplianceModel street = reportModel("fp-s", " ", {});
    street.record.address =
        PropertyAddress{.street = QStringLiteral(" Storgatan 3 "), .city = QStringLiteral("Umeå")};
    // A blank name falls back to the trimmed street, and without a street to the fingerprint.
    EXPECT_EQ(evidencePropertyName(street.record), QStringLiteral("Storgatan 3"));
    EXPECT_EQ(evidencePropertyName(reportModel("fp", "", {}).record), QStringLiteral("fp"));
    EXPECT_EQ(evidencePropertyName(test::companyWideModel({}).record),
              QStringLiteral("Gäller samtliga fastigheter"));
    // Without a category the key is the trimmed, lower-cased title under a "title:" prefix.
    // Categories use "category:", as in the filter test, so equal words of the two kinds do not
    // collide.
    EXPECT_EQ(evidenceControlTypeKey(reportEntry("x", " Hiss ", std::nullopt)), QStringLiteral("title:hiss"));
    // Code-unit order of the lower-cased texts: "ä" (U+00E4) before "å" (U+00E5).
    EXPECT_TRUE(lowerCaseLess(QStringLiteral("Äng"), QStringLiteral("åker")));
    EXPECT_TRUE(lowerCaseLess(QStringLiteral("beta"), QStringLiteral("Gamma")));
    QStringList order;
    // Tom has no entries and is dropped. Swedish alphabetical order would put å before ä; code
    // units give the reverse.
    for (const auto& m : evidenceCandidates(
             {reportModel("1", "åker", {reportEntry("a", "A", std::nullopt)}),
              reportModel("2", "Äng", {reportEntry("a", "A", std::nullopt)}), reportModel("3", "Tom", {}),
              reportModel("4", "beta", {reportEntry("a", "A", std::nullopt)})}))
        order.append(m.record.name);
    EXPECT_EQ(order, QStringList({"beta", "Äng", "åker"}));
}

TEST(EvidenceRulesTest, OnlyDashLinesWithAnAddressOrPathAreEvidence) {
    // protokoll.pdf has no address or path and is skipped, as are the lines without a dash.
    // Indentation, an upper-case URL key and an upper-case JPG extension must be accepted.
    const QString notes = QStringLiteral("Besiktning gjord.\n"
                                         "- protokoll.pdf\n"
                                         "   - Foto.JPG | path=/tmp/foto.jpg\n"
                                         "Text emellan\n"
                                         "- ritning.pdf | URL=/files/r.pdf\n");
    const QList<AttachmentRef> refs = evidenceAttachmentRefs(notes);
    ASSERT_EQ(refs.size(), 2);
    EXPECT_EQ(refs[0].name, QStringLiteral("Foto.JPG"));
    EXPECT_TRUE(refs[0].isImage);
    EXPECT_EQ(refs[1].url, QStringLiteral("/files/r.pdf"));
    EXPECT_TRUE(refs[1].isPdf);
    EXPECT_TRUE(evidenceAttachmentRefs(QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(evidenceAttachmentRefs(std::nullopt).isEmpty());
}

TEST(EvidenceRulesTest, RepeatedFilesAreKeptOnce) {
    // Repeats are judged by address or path, trimmed and ignoring case, not by file name:
    // kopia.pdf repeats a.pdf and "b igen.pdf" repeats b.pdf, and the first of each pair stays.
    const QList<AttachmentRef> refs = evidenceAttachmentRefs(QStringLiteral("- a.pdf | url=/f/A.pdf\n"
                                                                            "- b.pdf | path=/p/b.pdf\n"
                                                                            "- kopia.pdf | url= /f/a.PDF \n"
                                                                            "- b igen.pdf | path=/p/B.pdf"));
    QStringList names;
    for (const AttachmentRef& ref : withoutRepeatedRefs(refs))
        names.append(ref.name);
    EXPECT_EQ(names, QStringList({"a.pdf", "b.pdf"}));
}

} // namespace
} // namespace vemlok
