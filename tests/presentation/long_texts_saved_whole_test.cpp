/*
 * Runs one table of three cases through a single test: seed a record holding a text of over 75,000
 * characters, read it through the application's own providers, change another field, save, then
 * compare the text character for character in two places. Each case supplies its steps as
 * functions over a Harness, which holds the signed-in container, the fake backend and the local
 * database they share. Seeding must come before reading, and both lookups come after the save. A
 * lookup that finds no text gives a marker string, so a lost record shows up as a plain mismatch.
 */
#include "data/repositories/local_commit_repository.h"
#include "data/repositories/local_work_order_repository.h"
#include "data/repositories/remote_commit_repository.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/entities/work_order.h"
#include "domain/repositories/commit_repository.h"
#include "domain/repositories/work_order_repository.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "features/admin/admin_console_test_support.h"
#include "presentation/features/commit_detail/commit_actions.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/widgets/text_field.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_models.h"

#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

// Texts longer than any screen lays out (a pasted protocol with its list of attachments) are read
// whole from the backend: an entry, a check and a work order changed in another field and saved keep
// them whole, on the backend and in this computer's copy.
namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using test::awaitResult;

// A protocol longer than any screen lays out, whose end names its attachment as the entry form writes it.
QString protocol() {
    // The size is checked before each append, so the text ends at or just past 75,000 characters.
    // A line is 65 characters plus the digits of its number, which takes a little over 1,100
    // numbered lines. The numbers make every line different, so a dropped or repeated stretch
    // changes the text.
    QString text;
    for (int line = 0; text.size() < 75'000; ++line)
        text +=
            QStringLiteral("Rad %1: tryckprov godkänt, ventil kontrollerad, inga anmärkningar.\n").arg(line);
    // The attachment stands last, so a text cut anywhere loses it first.
    text += QStringLiteral("\nBilagor:\n- protokoll.pdf | url=/files/protokoll.pdf");
    return text;
}

// Signs in and puts property p1 of company acme on the backend. The three cases all hang their
// records on that pair of ids.
class Harness final : public test::SignedInHarness {
public:
    Harness() {
        // Must run before the session is read from the container below, since that pointer is
        // dereferenced at once.
        signInAdmin();
        // Kept as a sign-in keeps it: the work order lists read the session from there.
        const AuthSessionPtr session = container().read(authSessionProvider);
        // The session goes to JSON, then through dpapiProtect, then into the preferences, and is
        // awaited so that it is stored before a case starts reading.
        awaitResult(preferences->setString(QString(authSessionPreferenceKey),
                                           dpapiProtect(QString::fromStdString(session->toJson().dump()))));
        backend.state<test::PropertiesState>().put(Json{{"companyId", "acme"},
                                                        {"fingerprint", "p1"},
                                                        {"name", "Luthagen 14:1"},
                                                        {"sourceUrl", "https://example.se"}});
    }
};

// One kind of record: put on the backend with the long text, read, changed in another field and
// saved as the application does, and its text looked up where it is kept.
struct Case {
    // Shown by SCOPED_TRACE, so a failure in the shared loop tells which record kind it belongs
    // to.
    const char* name;
    std::function<void(Harness&, const QString& text)> seed;
    // Returns nothing because its ASSERT checks need a void function. A failed one leaves only
    // this step; the test still goes on to compare both texts.
    std::function<void(Harness&)> readChangeAndSave;
    std::function<QString(Harness&)> onBackend;
    std::function<QString(Harness&)> keptHere;
};

QString textOf(const Json& object, const char* key) {
    return object.contains(key) && object[key].is_string()
               ? QString::fromStdString(object[key].get<std::string>())
               : QStringLiteral("<none>");
}

// Returns a copy of the first check of the company's first property, so it has to be called again
// after a save to see the new state.
Json checkOnBackend(Harness& harness) {
    return harness.backend.state<test::PropertiesState>().ofCompany("acme").at(
        0)["rawPayload"]["complianceEntries"][0];
}

// The entry is opened in "Redigera commit", its title changed, and "Spara" pressed.
void editEntryTitle(Harness& harness) {
    const QList<Commit> read = awaitResult(
        harness.container().read(commitRepositoryProvider)->byProperty(UniqueId("p1"), UniqueId("acme")));
    // Guards read[0] below, and shows that the seeded entry came through the repository.
    ASSERT_EQ(read.size(), 1);
    auto* page = new QWidget;
    harness.show(page);
    // The result is pending while the dialog is open. It is kept here and awaited only after the
    // click on save, as waiting earlier would block before anything could be pressed.
    auto editing = showCommitEditDialog(read[0], page, harness.container());
    // The field is waited for, since it may not exist yet when the call returns.
    ASSERT_TRUE(test::waitUntil([&] { return harness.find<TextField>("commitEditTitle") != nullptr; }));
    harness.find<TextField>("commitEditTitle")->setText(QStringLiteral("Tryckprov 2025"));
    harness.find<QPushButton>("commitEditSave")->click();
    const std::optional<Commit> saved = awaitResult(std::move(editing));
    ASSERT_TRUE(saved.has_value());
    // Proves the title really changed. Without it, a save that did nothing would leave the seeded
    // text intact and look like success.
    EXPECT_EQ(saved->component, "Tryckprov 2025");
}

const Case cases[] = {
    {"an entry whose title is changed",
     [](Harness& harness, const QString& text) {
         // Seeded through the repository's own encoder, so the backend holds the entry in the form
         // the application writes.
         harness.backend.state<test::ZevivovState>().put(
             RemoteCommitRepository::encodeCommit(Commit{.id = UniqueId("e1"),
                                                         .companyId = UniqueId("acme"),
                                                         .createdBy = UniqueId("admin-1"),
                                                         .propertyId = UniqueId("p1"),
                                                         .source = ZevivoVource::manual,
                                                         .date = Timestamp::local(2025, 3, 4, 10),
                                                         .component = QStringLiteral("Tryckprov"),
                                                         .transcript = text}));
     },
     editEntryTitle,
     [](Harness& harness) {
         return textOf(*harness.backend.state<test::ZevivovState>().find("e1"), "transcript");
     },
     [](Harness& harness) {
         // Reads the database through the local repository directly, not the provider, so the
         // answer can't come from the backend.
         const QList<Commit> kept = awaitResult(
             LocalCommitRepository(harness.database).byProperty(UniqueId("p1"), UniqueId("acme")));
         return kept.size() == 1 ? kept[0].transcript.value_or(QString()) : QStringLiteral("<none>");
     }},
    {"a check whose interval is changed",
     [](Harness& harness, const QString& text) {
         // Uses the same company and fingerprint as the property from the constructor, and the
         // read step expects one record, not two. The extra braces around the check make
         // complianceEntries an array with one object.
         harness.backend.state<test::PropertiesState>().put(Json{{"companyId", "acme"},
                                                                 {"fingerprint", "p1"},
                                                                 {"name", "Luthagen 14:1"},
                                                                 {"sourceUrl", "https://example.se"},
                                                                 {"rawPayload",
                                                                  {{"complianceEntries",
                                                                    {{{"id", "c1"},
                                                                      {"title", "Tryckprov"},
                                                                      {"notes", text.toStdString()},
                                                                      {"cycleDays", 365}}}}}}});
     },
     [](Harness& harness) {
         const QList<PropertyWebsiteRecord> read =
             awaitResult(harness.container().read(propertyInventoryStoreProvider)->load("acme"));
         ASSERT_EQ(read.size(), 1);
         // The callback touches only cycleDays, 365 to 730; the notes go back as they were read in
         // read[0].
         awaitResult(ComplianceSaveStep::forContainer(harness.container())
                         ->persistEntries(
                             read[0], [](QList<ComplianceEntry>& entries) { entries[0].cycleDays = 730; }));
         EXPECT_EQ(checkOnBackend(harness)["cycleDays"], 730);
     },
     [](Harness& harness) { return textOf(checkOnBackend(harness), "notes"); },
     [](Harness& harness) {
         // The result may be empty, hold another number of records or lack a payload, so each is
         // tested before the notes are looked up.
         const auto kept =
             awaitResult(harness.container().read(propertyInventoryStoreProvider)->cachedRecords("acme"));
         return kept && kept->size() == 1 && kept->at(0).rawPayload
                    ? textOf(kept->at(0).rawPayload->at("complianceEntries")[0], "notes")
                    : QStringLiteral("<none>");
     }},
    {"a work order whose due date is changed",
     [](Harness& harness, const QString& text) {
         harness.backend.state<test::WorkOrdersState>().put(Json{{"id", "wo1"},
                                                                 {"companyId", "acme"},
                                                                 {"propertyId", "p1"},
                                                                 {"title", "Tryckprov"},
                                                                 {"description", text.toStdString()},
                                                                 {"status", "open"}});
     },
     [](Harness& harness) {
         const auto orders = harness.container().read(workOrderRepositoryProvider);
         ASSERT_EQ(awaitResult(orders->listAll()).size(), 1);
         // Only the id and the new date are passed, so the test itself never hands the description
         // back to be saved.
         awaitResult(orders->updateDueDate(UniqueId("wo1"), Timestamp::utc(2030, 1, 1)));
         // The seeded order has no dueDate, so its presence shows that the update reached the
         // backend.
         EXPECT_TRUE(harness.backend.state<test::WorkOrdersState>().find("wo1")->contains("dueDate"));
     },
     [](Harness& harness) {
         return textOf(*harness.backend.state<test::WorkOrdersState>().find("wo1"), "description");
     },
     [](Harness& harness) {
         const QList<WorkOrder> kept = awaitResult(LocalWorkOrderRepository(harness.database).listAll());
         return kept.size() == 1 ? kept[0].description.value_or(QString()) : QStringLiteral("<none>");
     }},
};

TEST(LongTextsSavedWholeTest, ARecordChangedInAnotherFieldKeepsItsLongTextWhole) {
    const QString text = protocol();
    // Stops the whole test if the sample ever gets shorter than this, as the comparisons below
    // would then prove less.
    ASSERT_GT(text.size(), 65'536);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        c.seed(harness, text);
        c.readChangeAndSave(harness);
        EXPECT_EQ(c.onBackend(harness), text);
        EXPECT_EQ(c.keptHere(harness), text);
    }
}

} // namespace
} // namespace vemlok
