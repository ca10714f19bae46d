/*
 * Follows the redirect rules from a requested location until they come to rest and compares the
 * end with a table. Each row pairs a sign-in state with a target, and the parameterised test feeds
 * the rules to the follower, so a row covers the whole chain and not a single hop. A separate test
 * drives the follower with made-up chains to pin its limit, without the application's rules.
 */
#include "presentation/routing/app_redirect.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// One row of the table: where a user in this state ends after asking for the target. The name also
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Case {
    const char* name;
    RedirectState state;
    const char* target;
    const char* expected;
};

// A failing case names itself in the test output.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Fields that an initializer leaves out keep their defaults, so each state below differs from the
// signed-out one only in the flags it sets.
const RedirectState signedOut{};
const RedirectState full{.signedIn = true};
const RedirectState master{.signedIn = true, .masterAdmin = true};
const RedirectState privateUser{.signedIn = true, .experience = {.privateUser = true}};
const RedirectState authority{.signedIn = true, .experience = {.authority = true}};
const RedirectState caretaker{.signedIn = true, .experience = {.caretaker = true}};
// Sets both caretaker flags, and the simple one decides: asking for /commit ends on /search here
// but on /dashboard for the plain caretaker.
const RedirectState simpleCaretaker{.signedIn = true,
                                    .experience = {.caretaker = true, .simpleCaretaker = true}};
// A master who also carries the private user's flag. From /dashboard a private user would end on
// /search; this state must end on /admin/master, so the master flag wins.
const RedirectState narrowedMaster{
    .signedIn = true, .masterAdmin = true, .experience = {.privateUser = true}};

class AppRedirectTest : public ::testing::TestWithParam<Case> {};

TEST_P(AppRedirectTest, EndsWhereTheRulesLead) {
    const Case& c = GetParam();
    // The result is empty when the chain is too long, which is why the next line stops the test
    // before the value is read.
    const auto end = followRedirects(QString::fromUtf8(c.target),
                                     [&](const QString& location) { return appRedirect(c.state, location); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, QString::fromUtf8(c.expected));
}

// An expected location equal to the target means that the page is open to that state. The row
// asking for /search/x shows that a path below an allowed page is not itself allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, AppRedirectTest,
    ::testing::Values(Case{"signedOutStartGoesToLogin", signedOut, "/dashboard", "/login"},
                      Case{"signedOutOnLoginStays", signedOut, "/login", "/login"},
                      Case{"restoredManagerStartsOnDashboard", full, "/dashboard", "/dashboard"},
                      Case{"restoredPrivateStartsOnSearch", privateUser, "/dashboard", "/search"},
                      Case{"restoredAuthorityStartsOnAuthority", authority, "/dashboard", "/authority"},
                      Case{"restoredSimpleCaretakerStartsOnSearch", simpleCaretaker, "/dashboard", "/search"},
                      Case{"signInLandsOnHome", authority, "/login", "/authority"},
                      Case{"masterFromDashboard", master, "/dashboard", "/admin/master"},
                      Case{"masterFromLogin", master, "/login", "/admin/master"},
                      Case{"masterStaysOnMasterPage", master, "/admin/master", "/admin/master"},
                      Case{"managerAskingForMasterPage", full, "/admin/master", "/dashboard"},
                      Case{"privateAskingForMasterPage", privateUser, "/admin/master", "/search"},
                      Case{"authorityAskingForMasterPage", authority, "/admin/master", "/authority"},
                      Case{"simpleCaretakerAskingForMasterPage", simpleCaretaker, "/admin/master", "/search"},
                      Case{"privateMayOpenCompliance", privateUser, "/compliance", "/compliance"},
                      Case{"privateMayOpenEntries", privateUser, "/commit", "/commit"},
                      Case{"privateWorkOrdersGoToSearch", privateUser, "/workorders", "/search"},
                      Case{"authorityMayOpenSearch", authority, "/search", "/search"},
                      Case{"authorityEntriesGoToAuthority", authority, "/commit", "/authority"},
                      Case{"simpleCaretakerEntriesGoToSearch", simpleCaretaker, "/commit", "/search"},
                      Case{"caretakerEntriesGoToDashboard", caretaker, "/commit", "/dashboard"},
                      Case{"caretakerDocumentsGoToDashboard", caretaker, "/documents", "/dashboard"},
                      Case{"caretakerMayOpenWorkOrders", caretaker, "/workorders", "/workorders"},
                      Case{"membershipIsExact", privateUser, "/search/x", "/search"},
                      Case{"narrowedMasterEndsOnMasterPage", narrowedMaster, "/dashboard", "/admin/master"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FollowRedirectsTest, AllowsFiveRedirectsAndFailsOnTheSixth) {
    // Builds rules where "/n" leads to "/n+1" until n equals the length, and an empty answer there
    // means stay. With length 5, "/0" takes five hops and ends on "/5". With length 6 a sixth hop
    // would be needed, and the whole result is empty instead of the last place reached.
    const auto chainOf = [](int length) {
        return [length](const QString& location) -> std::optional<QString> {
            // Drops the leading slash, so "/3" gives 3.
            const int step = location.mid(1).toInt();
            if (step == length)
                return std::nullopt;
            return QStringLiteral("/%1").arg(step + 1);
        };
    };
    EXPECT_EQ(followRedirects(QStringLiteral("/0"), chainOf(5)), QStringLiteral("/5"));
    EXPECT_EQ(followRedirects(QStringLiteral("/0"), chainOf(6)), std::nullopt);
}

} // namespace
} // namespace vemlok
