/*
 * Checks the transfer feature's pure rules with no window, container or backend: who has full
 * access, which view each stage of progress gives, how a request is titled and how masked fields
 * are changed. Each test passes plain values in and compares the returned value, so the tests
 * share no state and can run in any order.
 */
#include "domain/entities/transfer_request.h"
#include "presentation/features/transfer/transfer_rules.h"
#include "shared/rbac/rbac.h"
#include "shared/services/property/property_models.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(TransferRulesTest, FullAccessNeedsEveryTransferRight) {
    // Going through allRoles means that a role added to that list is expected to be refused until
    // it is named here.
    for (const Role role : allRoles) {
        SCOPED_TRACE(roleName(role).toStdString());
        const bool expected = role == Role::admin || role == Role::forvaltare || role == Role::privatkund;
        EXPECT_EQ(canTransferWithFullAccess(RbacContext{.role = role, .companyId = "c1"}), expected);
    }
}

TEST(TransferRulesTest, TheCentreFollowsItsProgress) {
    struct Case {
        bool hasRequest, verified, delivered;
        TransferCentreView view;
    };
    // The views are filled by position, so reordering the fields of TransferCentreView changes
    // what these rows mean.
    const Case cases[] = {
        {false, false, false, {true, false, false, false, false, "DRAFT"}},
        {true, false, false, {false, true, true, false, true, "PENDING_SIGN"}},
        {true, true, false, {false, false, true, true, true, "VERIFIED"}},
        {true, true, true, {false, false, false, false, true, "DELIVERED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view.status.toStdString());
        EXPECT_EQ(transferCentreView(c.hasRequest, c.verified, c.delivered), c.view);
    }
}

TEST(TransferRulesTest, RequestsAreNamedByTheInventory) {
    const TransferRequest request{.id = UniqueId("t1"),
                                  .propertyId = UniqueId("fp"),
                                  .fromCompanyId = UniqueId("c1"),
                                  .toCompanyId = UniqueId("c2"),
                                  .status = TransferStatus::pendingSign};
    const PropertyWebsiteRecord named{.companyId = "c1", .fingerprint = "fp", .name = "Hus", .sourceUrl = ""};
    PropertyWebsiteRecord unnamed = named;
    unnamed.name.clear();
    unnamed.address = PropertyAddress{.street = " Storgatan 1 ", .city = "Lund"};
    EXPECT_EQ(transferRequestTitle(request, {named}), "Hus");
    // Both records have the fingerprint "fp", and the first match wins: without a name, its
    // trimmed street is the title. With no match at all, the title falls back to the property id.
    EXPECT_EQ(transferRequestTitle(request, {unnamed, named}), "Storgatan 1");
    EXPECT_EQ(transferRequestTitle(request, {}), "fp");
    EXPECT_EQ(transferExportFileName(request), "overlatelse_t1.zip");
}

TEST(TransferRulesTest, MaskingAddsAndRemovesAFieldInACopy) {
    const MaskedFields none;
    const MaskedFields vendor = withFieldMasked(none, "vendor", true);
    EXPECT_EQ(vendor, (MaskedFields{{"vendor", {"*"}}}));
    // The map passed in stays empty, so callers must keep the returned one. Unmasking the last
    // field removes its key instead of leaving an empty list.
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(withFieldMasked(vendor, "vendor", false).isEmpty());
}

} // namespace
} // namespace vemlok
