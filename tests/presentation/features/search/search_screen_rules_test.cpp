/*
 * Checks the rules behind the search screen as plain function calls, with no window, container or
 * backend. Rules with many combinations are run from tables of input and expected result, the
 * others from single calls. The tests share no state, so they can run in any order.
 */
#include "domain/entities/document.h"
#include "presentation/features/search/property_search.h"
#include "presentation/features/search/search_screen_rules.h"
#include "presentation/providers/session_context.h"
#include "shared/rbac/rbac.h"

#include <QColor>
#include <QJsonObject>
#include <QSize>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// With a query the title depends on the filter and is the same for an authority as for others;
// only the line below it differs. Without a query each audience has its own title.
TEST(SearchScreenRulesTest, PropertySectionHeadings) {
    struct Case {
        SearchAudience audience;
        bool hasQuery;
        SearchFilter filter;
        SectionHeadingText heading;
    };
    const Case cases[] = {
        {SearchAudience::privateCustomer,
         false,
         SearchFilter::property,
         {"Dina fastigheter", "Här visas objekten som hör till ditt privata konto."}},
        {SearchAudience::privateCustomer,
         true,
         SearchFilter::apartment,
         {"Matchande lägenheter", "Vi visar lägenheter som matchar söktermen."}},
        {SearchAudience::authority,
         false,
         SearchFilter::apartment,
         {"Aktivt företags lägenheter", "Välj företag via Tillsyn-sliden för att växla bestånd."}},
        {SearchAudience::authority,
         true,
         SearchFilter::property,
         {"Matchande fastigheter", "Vi visar objekt inom företaget du har valt."}},
        {SearchAudience::other,
         false,
         SearchFilter::property,
         {"Ditt bestånd", "Utforska några av dina fastigheter direkt."}},
        {SearchAudience::other,
         false,
         SearchFilter::apartment,
         {"Dina lägenheter", "Utforska några av dina lägenheter direkt."}},
        {SearchAudience::other,
         true,
         SearchFilter::property,
         {"Matchande fastigheter", "Vi visar fastigheter som matchar söktermen."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading.title.toStdString());
        EXPECT_EQ(propertySectionHeading(c.audience, c.hasQuery, c.filter), c.heading);
    }
}

// Both sides of the window count: 800 wide gives two columns at a height of 700 but one at 500.
// The pair 900 and 899 marks the width where three columns become two, even though the second
// window is taller.
TEST(SearchScreenRulesTest, GridColumnsFollowTheWindow) {
    struct Case {
        QSize window;
        int columns;
        double ratio;
    };
    const Case cases[] = {
        {{1000, 700}, 3, 0.9}, {{900, 600}, 3, 0.9},  {{800, 700}, 2, 0.78},
        {{899, 900}, 2, 0.78}, {{800, 500}, 1, 0.82}, {{500, 900}, 1, 0.82},
    };
    for (const Case& c : cases) {
        // Packs both sides into one number for the failure message: 1000 x 700 reads 10000700.
        SCOPED_TRACE(c.window.width() * 10000 + c.window.height());
        EXPECT_EQ(propertyGridColumns(c.window), c.columns);
        // The ratio follows from the number of columns alone. The doubles are compared exactly, so
        // the function must return these very values, not computed ones that come close.
        EXPECT_EQ(propertyCardAspectRatio(c.columns), c.ratio);
    }
}

TEST(SearchScreenRulesTest, QuickActionsAreForRolesThatCreate) {
    // Goes through allRoles, so a role added there is expected to have quick actions until it is
    // named in this exception.
    for (const Role role : allRoles) {
        const bool expected = role != Role::fastighetsskotare && role != Role::fastighetsskotareSimpel &&
                              role != Role::privatkund && role != Role::myndighet;
        EXPECT_EQ(offersQuickActions(role), expected) << roleName(role).toStdString();
    }
}

TEST(SearchScreenRulesTest, APrivateCustomerIsLockedToTheSelectedElseThePermittedElseTheFirstRecord) {
    const SessionContextState none;
    // The blanks around the id are there to be trimmed: " p2 " must come back as "p2", and it wins
    // over the permitted "p1".
    const SessionContextState selected{.propertyId = " p2 "};
    EXPECT_EQ(resolveLockedPropertyId(Role::privatkund, selected, {"p1"}), "p2");
    // A selection of blanks counts as none, and a blank permitted id is passed over, so the second
    // entry is taken and trimmed.
    EXPECT_EQ(
        resolveLockedPropertyId(Role::privatkund, SessionContextState{.propertyId = " "}, {" ", " p1 "}),
        "p1");
    EXPECT_EQ(resolveLockedPropertyId(Role::privatkund, none, {}), std::nullopt);
    // Other roles get no lock, even when a property is selected.
    EXPECT_EQ(resolveLockedPropertyId(Role::admin, selected, {"p1"}), std::nullopt);

    // The names run against the list order on purpose: "p1" is called B and "p2" is called A. A
    // fallback to "p1" therefore shows that the first record in the list is taken, not the first
    // by name.
    const QList<PropertyWebsiteRecord> records{
        PropertyWebsiteRecord{.companyId = "c", .fingerprint = "p1", .name = "B", .sourceUrl = ""},
        PropertyWebsiteRecord{.companyId = "c", .fingerprint = "p2", .name = "A", .sourceUrl = ""}};
    // An id that is in the records is kept, and the session needs no update.
    const PrivateLock held = resolvePrivateLock(true, QString("p2"), records);
    EXPECT_EQ(held.lockedId, "p2");
    EXPECT_TRUE(held.held);
    EXPECT_FALSE(held.pushToSession);
    // An id that is not among the records gives way to the first one, and the session must be
    // told.
    const PrivateLock moved = resolvePrivateLock(true, QString("gone"), records);
    EXPECT_EQ(moved.lockedId, "p1");
    EXPECT_TRUE(moved.pushToSession);
    EXPECT_EQ(resolvePrivateLock(true, std::nullopt, records).lockedId, "p1");
    // With no records there is nothing to move to, so the old id stays and nothing is pushed. A
    // list that is empty for a moment thus does not lose the selection.
    const PrivateLock empty = resolvePrivateLock(true, QString("gone"), {});
    EXPECT_EQ(empty.lockedId, "gone");
    EXPECT_FALSE(empty.pushToSession);
    EXPECT_EQ(resolvePrivateLock(false, std::nullopt, records).lockedId, std::nullopt);
}

TEST(SearchScreenRulesTest, AnEntrysBadgeNamesItsCategoryNotItsInternalType) {
    EXPECT_EQ(commitBadgeText(QStringLiteral("property_safe")), "Byggnad & tomt (byggnadsdelar)");
    // A type without a known category is shown as its own name in capitals, and a missing or empty
    // one as COMMIT.
    EXPECT_EQ(commitBadgeText(QStringLiteral("egen_typ")), "EGEN_TYP");
    EXPECT_EQ(commitBadgeText(QString()), "COMMIT");
    EXPECT_EQ(commitBadgeText(std::nullopt), "COMMIT");
}

TEST(SearchScreenRulesTest, DocumentCategoryAndSubtitle) {
    Document document{.id = UniqueId("d1"),
                      .companyId = UniqueId("c1"),
                      .propertyId = UniqueId("P1"),
                      .type = DocumentType::ovk,
                      .filePath = "C:\\docs\\ovk.pdf",
                      .ocrText = QString(200, u'x')};
    EXPECT_EQ(documentCategory(document), "OVK");
    // The file name is what follows the last backslash, whatever platform the test runs on. The
    // 200 characters of text are cut to 77 plus three dots, 80 in all.
    EXPECT_EQ(documentSubtitle(document), "ovk.pdf - Fastighet: P1 - " + QString(77, u'x') + "...");
    document.metadata = QJsonObject{{"category", "Avtal"}};
    EXPECT_EQ(documentCategory(document), "Avtal");
    // A JSON null counts as no category, so the result falls back to the document type.
    document.metadata = QJsonObject{{"category", QJsonValue::Null}};
    EXPECT_EQ(documentCategory(document), "OVK");

    // Each part of the subtitle is missing here: the path ends in a slash, there is no property
    // and the text is only blanks. The result is then no subtitle at all, not an empty string.
    const Document bare{.id = UniqueId("d2"),
                        .companyId = UniqueId("c1"),
                        .type = DocumentType::generic,
                        .filePath = "/arkiv/",
                        .ocrText = "  "};
    EXPECT_EQ(documentSubtitle(bare), std::nullopt);
}

TEST(SearchScreenRulesTest, BadgeTextIsBlackOnLightFieldsAndWhiteOnDarkOnes) {
    EXPECT_EQ(badgeTextColor(QColor(0x4a, 0x14, 0x8c)), QColor(Qt::white));
    EXPECT_EQ(badgeTextColor(QColor(0xff, 0xf5, 0x9d)), QColor(Qt::black));
    // The least obvious of the three: blue is at its maximum, yet the field counts as dark and
    // takes white text.
    EXPECT_EQ(badgeTextColor(QColor(0x7c, 0x4d, 0xff)), QColor(Qt::white));
}

} // namespace
} // namespace vemlok
