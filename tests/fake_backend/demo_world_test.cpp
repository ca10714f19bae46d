/*
 * Drives the application's own clients, stores and rules against a fake backend filled with demo
 * data, and checks that the data fits together and that users see their share of it. The fixture
 * seeds a new backend for every test, so an import or an approved transfer does not leak into the
 * next one. A Desk plays one user: signing in leaves the token in its preferences, which its API
 * client shares, so sign-in comes before the calls that rely on it. Other checks read the
 * backend's state collections directly and compare records with each other.
 */
#include "await.h"
#include "core/async/network_reply.h"
#include "core/prefs/preference_store.h"
#include "data/repositories/remote_commit_repository.h"
#include "data/repositories/remote_work_order_repository.h"
#include "demo_world/demo_inventory_import.h"
#include "demo_world/demo_world.h"
#include "domain/entities/commit.h"
#include "domain/entities/transfer_request.h"
#include "domain/entities/work_order.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/branding_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/json_collection.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/transfers_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "pdf_inspection.h"
#include "presentation/features/admin/master/master_admin_rules.h"
#include "presentation/features/admin/quick_commands/quick_commands_admin_rules.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/green_loan_check.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/utils/attachment_loader.h"
#include "shared/config/master_admin_email.h"
#include "shared/rbac/rbac.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/company/company_store.h"
#include "shared/services/green_loan/green_loan_attachment_analyzer.h"
#include "shared/services/ingestion/ingestion_source_store.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/notifications/notification_store.h"
#include "shared/services/notifications/pending_notification_event.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/unit_inventory_store.h"
#include "shared/services/quick_commands/quick_command_store.h"
#include "shared/services/transfer/http_transfer_service.h"
#include "user_data_sandbox.h"

#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;

// Keeps the order and any duplicates, so the length of the list equals the number of records. The
// import test relies on that when it compares sizes before and after an upload.
QStringList fingerprints(const QList<PropertyWebsiteRecord>& records) {
    QStringList list;
    for (const PropertyWebsiteRecord& record : records)
        list.append(record.fingerprint);
    return list;
}

// The address is taken by value so that the coroutine keeps its own copy while suspended; the
// network manager is only referenced and must outlive the task. A failed request gives empty
// bytes, which callers cannot tell from an empty body.
Task<QByteArray> download(QNetworkAccessManager& network, QUrl url) {
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    auto finished = awaitFinished(reply);
    co_await std::move(finished);
    // Deletion waits for the event loop, so the reply can still be read on the next line.
    reply->deleteLater();
    co_return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

// One person at the keyboard: a preference store of their own, signed in through the application's
// sign-in service, and the application's clients and stores on the stored token.
class Desk final {
public:
    explicit Desk(const QString& baseUrl)
        : m_baseUrl(baseUrl) {}

    AuthSessionPtr signIn(const test::Account& account) {
        return awaitResult(auth->signInEmailPassword(account.email, account.password));
    }

    // Members are initialised in this order, and later ones use earlier ones: the preferences need
    // the folder's path, while the sign-in service and the client need the preferences and the
    // address. Destruction runs backwards, so the folder is removed after the desk has let go of
    // its stores.
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    QString m_baseUrl;
    // One store is shared by sign-in and client, so the token that sign-in saves is the one the
    // client finds.
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    std::shared_ptr<AuthProvider> auth = std::make_shared<EmailPasswordAuthProvider>(preferences, m_baseUrl);
    std::shared_ptr<ApiClient> client = createCommitApiClient(preferences, m_baseUrl);
    // The callback passed last completes at once with an empty list.
    std::shared_ptr<PropertyInventoryStore> properties = std::make_shared<PropertyInventoryStore>(
        preferences, client, [] { return makeReadyTask(QStringList()); });
};

class DemoWorldTest : public ::testing::Test {
protected:
    // Must stay declared before the world: members are initialised in order, and seeding uses the
    // backend.
    test::FakeBackend backend;
    test::DemoWorld world = test::seedDemoWorld(backend);
};

// Walks through the accounts with a new Desk for each, so no token or cached preference of one
// user reaches the next. The session becomes an access context, and that context decides which
// companies are loaded and which work orders count as visible.
TEST_F(DemoWorldTest, EachAccountSignsInAndGetsPropertiesEntriesAndWorkOrdersOfItsCompanies) {
    ASSERT_GE(world.accounts.size(), 4);
    QSet<QString> roles;
    for (const test::Account& account : world.accounts) {
        SCOPED_TRACE(account.email.toStdString());
        Desk desk(backend.baseUrl());
        const AuthSessionPtr session = desk.signIn(account);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->roleName(), account.roleName);
        roles.insert(account.roleName);

        const RbacContextPtr context = rbacFromSession(*session);
        QStringList loaded;
        for (const QString& companyId : context->companyIds) {
            SCOPED_TRACE(companyId.toStdString());
            const QList<PropertyWebsiteRecord> records = awaitResult(desk.properties->load(companyId));
            EXPECT_GE(records.size(), 1);
            // Gathered over all companies of the user before the check below, since a permitted
            // property may belong to any one of them.
            loaded += fingerprints(records);
            const QList<Commit> entries = awaitResult(
                RemoteCommitRepository(desk.client).searchFiltered(UniqueId(companyId), QString()));
            EXPECT_GE(entries.size(), 1);
        }
        for (const QString& permitted : context->permittedPropertyIds)
            EXPECT_TRUE(loaded.contains(permitted)) << permitted.toStdString();

        // What the work-order screens show this user: the orders of the companies in scope, cut down to
        // their properties and their assignments.
        const QList<WorkOrder> orders =
            awaitResult(RemoteWorkOrderRepository(desk.client, desk.auth).listAll());
        const QList<WorkOrder> visible =
            scopeWorkorders(orders, workorderVisibility(*context, session->userId(), context->companyIds));
        EXPECT_GE(visible.size(), 2);
        // Looks at the full list rather than the visible one: a user limited to certain properties
        // or assignments may see no order of some company, but the company must still have one.
        for (const QString& companyId : context->companyIds)
            EXPECT_TRUE(std::ranges::any_of(orders, [&](const WorkOrder& o) {
                return o.companyId.value() == companyId;
            })) << companyId.toStdString();

        const QList<PendingNotificationEvent> events =
            awaitResult(NotificationStore(desk.client, desk.preferences).loadPendingEvents());
        EXPECT_GE(events.size(), 1);
    }
    // Collected over the whole loop, so these roles are known to have signed in and passed through
    // the checks above, not just to be listed in the world.
    EXPECT_TRUE(roles.contains("admin"));
    EXPECT_TRUE(roles.contains("privatkund"));
    EXPECT_TRUE(roles.contains("myndighet"));
}

TEST_F(DemoWorldTest, TheAdministratorSeesBothCompaniesAndTheCaretakerOnlyHerProperties) {
    // A role that is not in the world gives a default account instead of dereferencing the end
    // iterator; the checks on its permitted lists then fail in the normal way.
    const auto find = [this](const char* role) {
        const auto found =
            std::ranges::find_if(world.accounts, [&](const test::Account& a) { return a.roleName == role; });
        return found == world.accounts.end() ? test::Account() : *found;
    };
    const test::Account admin = find("admin");
    EXPECT_GE(admin.permittedCompanyIds.size(), 2);

    const test::Account caretaker = find("fastighetsskotare");
    // With an empty list the size comparison below would hold for any company that has a property,
    // and would say nothing about a restriction.
    ASSERT_FALSE(caretaker.permittedPropertyIds.isEmpty());
    Desk desk(backend.baseUrl());
    const AuthSessionPtr session = desk.signIn(caretaker);
    const RbacContextPtr context = rbacFromSession(*session);
    // Loading by company returns more than the caretaker's own properties. The narrowing of orders
    // tested below therefore comes from workorderVisibility and scopeWorkorders, not from this
    // load.
    const QList<PropertyWebsiteRecord> all = awaitResult(desk.properties->load(caretaker.companyId));
    EXPECT_GT(all.size(), caretaker.permittedPropertyIds.size());

    const QList<WorkOrder> visible =
        scopeWorkorders(awaitResult(RemoteWorkOrderRepository(desk.client, desk.auth).listAll()),
                        workorderVisibility(*context, session->userId(), context->companyIds));
    // An empty list would let the loop below pass without checking an order.
    ASSERT_FALSE(visible.isEmpty());
    for (const WorkOrder& order : visible) {
        EXPECT_TRUE(caretaker.permittedPropertyIds.contains(order.propertyId.value()));
        // An unassigned order is compared as an empty id, so it shows up as a mismatch instead of
        // a read from an empty optional.
        EXPECT_EQ(order.assigneeId.value_or(UniqueId(QString())).value(), caretaker.userId);
    }
}

// Follows an import from preview to stored inventory, first from a web page and then from a file.
// The steps build on each other: the preview yields the address and parser settings, these go into
// the source, and the source's id starts the run. The inventory after the run is then the baseline
// for the upload.
TEST_F(DemoWorldTest, StrandviksPageOfVacantObjectsAndTheSampleFileImportIntoItsInventory) {
    test::seedDemoInventoryImport(backend);
    // The role alone is not enough, since an administrator may lack access to the company that the
    // import writes to.
    const auto admin = std::ranges::find_if(world.accounts, [](const test::Account& account) {
        return account.roleName == "admin" && account.permittedCompanyIds.contains("strandvik");
    });
    ASSERT_NE(admin, world.accounts.end());
    Desk desk(backend.baseUrl());
    ASSERT_TRUE(desk.signIn(*admin));
    IngestionSourceStore ingestion(desk.preferences, desk.client, true, desk.properties);

    // What the analysis previews is what the page shows.
    const QString page = backend.baseUrl() + QStringLiteral("/demo/webb/strandvik/lediga-objekt");
    QNetworkAccessManager network;
    // Fetched without the ingestion store, so the names in the preview are compared with an
    // independent reading of the page.
    const QString html = QString::fromUtf8(test::awaitResult(download(network, QUrl(page))));
    const auto config = awaitResult(ingestion.autoConfigureSource("strandvik", page));
    ASSERT_TRUE(config);
    ASSERT_EQ(config->preview.size(), 3);
    QStringList found;
    for (const IngestionPreviewRecordModel& record : config->preview) {
        EXPECT_TRUE(html.contains(*record.property.name)) << record.property.name->toStdString();
        ASSERT_TRUE(record.unit);
        // Kept so that the records from the preview can be looked up in the inventory after the
        // real run.
        found += record.property.fingerprint;
    }

    // Uses the address and parser settings that produced the preview, so the run works from what
    // was just checked. The interval of 1440 minutes is one day; the test does not wait for it but
    // starts the run itself.
    const auto source = awaitResult(ingestion.createSource({.companyId = "strandvik",
                                                            .name = "Webbimport 127",
                                                            .baseUrl = config->effectiveUrl,
                                                            .parserConfig = config->parserConfig,
                                                            .authConfig = nullptr,
                                                            .crawlIntervalMinutes = 1440,
                                                            .enabled = true}));
    ASSERT_TRUE(source);
    const RawPayload report = awaitResult(ingestion.runSourceNow(source->id));
    ASSERT_TRUE(report);
    // Three previewed records, each with a unit, must give three properties and three units.
    EXPECT_EQ((*report)["propertyCount"], 3);
    EXPECT_EQ((*report)["unitCount"], 3);
    const QStringList strandvik = fingerprints(awaitResult(desk.properties->load("strandvik")));
    for (const QString& fingerprint : found)
        EXPECT_TRUE(strandvik.contains(fingerprint)) << fingerprint.toStdString();
    const auto units = awaitResult(UnitInventoryStore(desk.preferences, desk.client).load("strandvik"));
    // Counts by source address, so units that the company has from elsewhere do not disturb the
    // number.
    EXPECT_EQ(std::ranges::count_if(
                  units, [&](const UnitInventoryRecordModel& unit) { return unit.sourceUrl == page; }),
              3);

    // The sample file's rows join the company's properties.
    QTemporaryDir folder;
    test::writeInventorySampleFile(folder.path());
    QFile file(folder.filePath("fastigheter.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto upload =
        awaitResult(ingestion.uploadDataFile(file.readAll(), "strandvik", "fastigheter.csv", "csv"));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->propertyCount, 3);
    EXPECT_EQ(upload->total, 3);
    const QStringList afterUpload = fingerprints(awaitResult(desk.properties->load("strandvik")));
    EXPECT_TRUE(afterUpload.contains("fil-garda-18-4"));
    // Exactly three more than before the upload: a row merged into an existing property would
    // leave the list shorter, and an earlier property that got lost would do the same.
    EXPECT_EQ(afterUpload.size(), strandvik.size() + 3);
}

TEST_F(DemoWorldTest, PicturesAndLogosAreDrawnByTheBackendItself) {
    QNetworkAccessManager network;
    QStringList addresses;
    // A property without a picture is skipped. Logos get no such filter below, so a branding
    // source with an empty logo address fails the address check.
    for (const Json& record : backend.state<test::PropertiesState>().all())
        if (!test::textOf(record, "imageUrl").isEmpty())
            addresses.append(test::textOf(record, "imageUrl"));
    for (const Json& record : backend.state<test::BrandingSourcesState>().all())
        addresses.append(test::textOf(record, "logoUrl"));
    // Keeps the loop from passing on a nearly empty list.
    ASSERT_GE(addresses.size(), 12);
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        // The slash ends the host part, so a longer port or host name that merely starts with the
        // same characters does not match.
        EXPECT_TRUE(address.startsWith(backend.baseUrl() + "/"));
        // Bytes that are empty or not a picture give a null image of width 0, so a failed download
        // fails the width check too.
        const QImage picture = QImage::fromData(awaitResult(download(network, QUrl(address))));
        EXPECT_GE(picture.width(), 200);
    }
    // Shows that an unknown picture name is answered with an error or nothing at all, and not with
    // some stand-by picture.
    EXPECT_TRUE(
        awaitResult(download(network, QUrl(backend.baseUrl() + "/demo/bilder/saknas.png"))).isEmpty());
}

TEST_F(DemoWorldTest, EntryAttachmentsAreServedByTheBackend) {
    Desk desk(backend.baseUrl());
    // Attachments are loaded with headers made from the session's token, hence the sign-in first.
    const HttpHeaders signedIn = attachmentHeaders(desk.signIn(world.accounts.first())->token());
    int attachments = 0;
    for (const Json& entry : backend.state<test::ZevivovState>().all()) {
        // An entry names its attachments inside the transcript text, so they have to be parsed out
        // of it.
        for (const AttachmentRef& attachment :
             parseTranscriptAttachments(test::textOf(entry, "transcript"))) {
            SCOPED_TRACE(attachment.url.value_or(QString()).toStdString());
            ++attachments;
            EXPECT_FALSE(awaitResult(loadAttachmentBytes(attachment, signedIn, backend.baseUrl())).isEmpty());
        }
    }
    // Without this count the test would also pass if no transcript named an attachment.
    EXPECT_GE(attachments, 2);
}

TEST_F(DemoWorldTest, ComplianceChecksNameTheDocumentsThatTheBackendDrawsAsPdfs) {
    // Indexed by entry id, because a compliance check refers to its entry only through
    // linkedCommitId.
    QHash<QString, QString> transcripts;
    for (const Json& entry : backend.state<test::ZevivovState>().all())
        transcripts.insert(test::textOf(entry, "id"), test::textOf(entry, "transcript"));
    QMap<QString, int> pagesOfDocument;
    QStringList miljobyggnadEvidence;
    // Records each demo document named in a text, with the page count of the PDF it loads. The map
    // holds one row per file name, while the evidence list grows with each mention, so a document
    // named twice under Miljöbyggnad would show there.
    const auto readDocuments = [&](const QString& text, bool miljobyggnad) {
        for (const AttachmentRef& attachment : parseTranscriptAttachments(text)) {
            // Attachments from other addresses are left out, so the exact comparison at the end
            // covers the demo documents alone.
            if (!attachment.url.value_or(QString()).startsWith("/demo/dokument/"))
                continue;
            SCOPED_TRACE(attachment.name.toStdString());
            EXPECT_TRUE(attachment.isPdf);
            const QByteArray pdf = awaitResult(loadAttachmentBytes(attachment, {}, backend.baseUrl()));
            pagesOfDocument.insert(attachment.name, int(test::pdfPageSizes(pdf).size()));
            if (miljobyggnad)
                miljobyggnadEvidence.append(attachment.name);
        }
    };
    // What the evidence package reads of a check: its notes and its linked entry; what the
    // Miljöbyggnad report reads: the linked entry of a Miljöbyggnad check.
    for (const Json& record : backend.state<test::PropertiesState>().all())
        for (const Json& check :
             record.value("rawPayload", Json::object()).value("complianceEntries", Json::array())) {
            // Notes pass false even for a Miljöbyggnad check, because the report takes its
            // evidence from the linked entry alone.
            readDocuments(test::textOf(check, "notes"), false);
            // An id that matches no entry gives the empty default of QHash::value, and so a text
            // without documents.
            readDocuments(transcripts.value(test::textOf(check, "linkedCommitId")),
                          test::textOf(check, "programId") == u"miljobyggnad");
        }
    // Compares the whole map, so an additional document fails just as a missing one or a wrong
    // page count does.
    EXPECT_EQ(pagesOfDocument, (QMap<QString, int>{{"ovk-protokoll-gottsunda-6-12.pdf", 3},
                                                   {"energideklaration-falhagen-3-7.pdf", 2},
                                                   {"drift-och-skotselinstruktion-kvarnen-2.pdf", 70}}));
    EXPECT_EQ(miljobyggnadEvidence, QStringList({"drift-och-skotselinstruktion-kvarnen-2.pdf"}));
}

TEST_F(DemoWorldTest, TheGreenLoanWarmUpReadsTheEnergyDeclarationIntoAnIndication) {
    const test::Account& admin = world.accounts.first();
    Desk desk(backend.baseUrl());
    desk.signIn(admin);
    // Loads from the store on each call, so the second call sees what the warm-up has saved rather
    // than the models handed to it.
    const auto loadModels = [&] {
        QList<PropertyComplianceModel> models;
        for (const PropertyWebsiteRecord& record : awaitResult(desk.properties->load(admin.companyId)))
            models.append(PropertyComplianceModel{record, extractComplianceEntries(record)});
        return models;
    };
    // A missing property is reported as a failure of its own. The empty optional alone would look
    // like a property without an indication and satisfy the first check below.
    const auto indicationOf = [](const QList<PropertyComplianceModel>& models) {
        for (const PropertyComplianceModel& model : models)
            if (model.record.fingerprint == u"bjorkhaga-falhagen-3-7")
                return greenLoanForEntries(model.entries);
        ADD_FAILURE() << "Fålhagen 3:7 is missing";
        return std::optional<GreenLoanAssessment>();
    };
    const QList<PropertyComplianceModel> models = loadModels();
    // No indication exists beforehand, so the one found later must come from the warm-up.
    EXPECT_FALSE(indicationOf(models));

    EXPECT_TRUE(awaitResult(warmGreenLoanAssessments(
        models, {.analyzer = std::make_shared<GreenLoanAttachmentAnalyzer>(desk.client),
                 .commits = std::make_shared<RemoteCommitRepository>(desk.client),
                 .store = desk.properties})));

    const std::optional<GreenLoanAssessment> after = indicationOf(loadModels());
    // Stops here if nothing was stored, since the lines below dereference the optional.
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, GreenLoanStatus::nearly);
    EXPECT_EQ(after->inputs.energyClass, QString("C"));
    EXPECT_EQ(after->inputs.primaryEnergy, 92.0);
    EXPECT_EQ(after->inputs.buildingCategory, QString("Kontor"));
}

TEST_F(DemoWorldTest, TheWorldHoldsTogether) {
    // The key joins company and fingerprint, so a record that points to a property of another
    // company is caught even though the fingerprint itself exists.
    QSet<QString> properties;
    for (const Json& record : backend.state<test::PropertiesState>().all())
        properties.insert(test::textOf(record, "companyId") + "/" + test::textOf(record, "fingerprint"));
    QHash<QString, QString> companyOfUser;
    for (const test::Account& account : backend.state<test::AccountsState>().accounts())
        companyOfUser.insert(account.userId, account.companyId);

    // Checks that an object's property belongs to its company, and that the person under personKey
    // does too. An empty person is allowed, as for an order with no assignee. An unknown person
    // gives an empty company from QHash::value and so differs from the company of the object.
    const auto check = [&](const Json& object, const char* personKey) {
        SCOPED_TRACE(test::textOf(object, "id").toStdString());
        const QString companyId = test::textOf(object, "companyId");
        EXPECT_TRUE(properties.contains(companyId + "/" + test::textOf(object, "propertyId")));
        const QString person = test::textOf(object, personKey);
        if (!person.isEmpty()) {
            EXPECT_EQ(companyOfUser.value(person), companyId) << person.toStdString();
        }
    };
    const QList<Json> entries = backend.state<test::ZevivovState>().all();
    EXPECT_GE(entries.size(), 30);
    for (const Json& entry : entries)
        check(entry, "createdById");
    QSet<QString> statuses;
    for (const Json& order : backend.state<test::WorkOrdersState>().all()) {
        check(order, "assigneeId");
        statuses.insert(test::textOf(order, "status"));
    }
    // The set is exact: it holds an empty status and the Swedish "klar" and "pågår" beside the
    // English ones, so tidying the demo orders to one spelling would fail here.
    EXPECT_EQ(statuses, QSet<QString>({"open", "in_progress", "completed", "", "klar", "pågår"}));
}

// Follows the chain from order to compliance item to entry. A map from order id to entry id is
// built first out of the properties' payloads, and then each completed compliance order is looked
// up in it.
TEST_F(DemoWorldTest, EachCompletedComplianceOrderHasItsLinkedCompletionEntry) {
    QHash<QString, Json> entries;
    for (const Json& entry : backend.state<test::ZevivovState>().all())
        entries.insert(test::textOf(entry, "id"), entry);
    QHash<QString, QString> linkedEntryOfOrder;
    // The contains calls must come before the brackets: on a const JSON object, reading a missing
    // key with operator[] is undefined.
    for (const Json& record : backend.state<test::PropertiesState>().all())
        if (record.contains("rawPayload") && record["rawPayload"].contains("complianceEntries"))
            for (const Json& item : record["rawPayload"]["complianceEntries"])
                if (item.contains("taskWorkOrderCompletionCommitId"))
                    linkedEntryOfOrder.insert(test::textOf(item, "taskWorkOrderId"),
                                              test::textOf(item, "linkedCommitId"));
    int completedComplianceOrders = 0;
    for (const Json& order : backend.state<test::WorkOrdersState>().all()) {
        // Both conditions are needed: completed orders without the marker in their description are
        // ordinary ones and have no linked entry to check.
        if (test::textOf(order, "status") != u"completed" ||
            !test::textOf(order, "description").contains(QLatin1String("[_compliance:")))
            continue;
        ++completedComplianceOrders;
        const QString orderId = test::textOf(order, "id");
        SCOPED_TRACE(orderId.toStdString());
        const QString entryId = linkedEntryOfOrder.value(orderId);
        // An order without a link gives an empty id and stops here. Going on would make the
        // operator[] below insert an empty entry.
        ASSERT_TRUE(entries.contains(entryId));
        const Json& entry = entries[entryId];
        EXPECT_EQ(entry["actionType"], "arbetsuppgift");
        // JSON arrays compare in order, so the same tags the other way round would not match.
        EXPECT_EQ(entry["tags"], Json::array({"arbetsorder", "auto"}));
        EXPECT_EQ(test::textOf(entry, "propertyId"), test::textOf(order, "propertyId"));
        const QString transcript = test::textOf(entry, "transcript");
        // The order's title is quoted in the transcript, so the texts of the two records have to
        // change together.
        EXPECT_TRUE(
            transcript.contains("Arbetsuppgift \"" + test::textOf(order, "title") + "\" avslutades."));
        EXPECT_TRUE(transcript.contains("\n\nBilagor:\n- foto_"));
    }
    // The exact count also shows that the loop found the orders it is meant to check.
    EXPECT_EQ(completedComplianceOrders, 2);
}

TEST_F(DemoWorldTest, TheMasterSignsInAndSeesTheCompaniesTheirKindsAndTheGlobalQuickCommands) {
    Desk desk(backend.baseUrl());
    const AuthSessionPtr session = desk.signIn(world.masterAdmin);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->email(), masterAdminEmail());

    QStringList kinds;
    const auto companies = std::make_shared<CompanyStore>(desk.client, desk.preferences);
    // The kind is derived from the company's id alone and then turned into the label shown to the
    // user.
    for (const CompanyRecord& company : awaitResult(companies->listCompanies()))
        kinds.append(companyKindLabel(companyKindOf(company.id)));
    EXPECT_TRUE(kinds.contains("Privat"));
    EXPECT_TRUE(kinds.contains("Tillsyn"));
    EXPECT_TRUE(kinds.contains("Företag"));

    const QList<AuthUserRecord> authority =
        awaitResult(AuthUserStore(desk.client).loadUsers("uppsala_myndighet"));
    EXPECT_EQ(companyAdmins(authority, CompanyKind::authority, masterAdminEmail()).size(), 1);

    // Hidden commands are asked for as well, because the override of "lukt" expected below is
    // itself hidden.
    const QList<QuickCommandRecord> global = awaitResult(
        QuickCommandStore(desk.client).list({.scope = QuickCommandScope::global, .includeHidden = true}));
    const auto overrides = overridesByKey(global);
    EXPECT_TRUE(overrides.value("lukt").isHidden);
    EXPECT_NE(overrides.value("ovk").title, "OVK");
    // The global list holds overrides and commands of its own; this counts the latter.
    EXPECT_EQ(customGlobals(global).size(), 2);
}

TEST_F(DemoWorldTest, DatesFollowTheDayTheBackendStarts) {
    // A fixed day, so that dates taken from the real clock instead of the given day would fall
    // outside the window below.
    const QDate day(2031, 3, 15);
    // Needs a backend of its own, since the fixture's was seeded without a day.
    test::FakeBackend later;
    test::seedDemoWorld(later, day);
    QDate newest;
    for (const Json& entry : later.state<test::ZevivovState>().all()) {
        // Converted to local time before the day is taken, since a time late in the evening in UTC
        // can belong to the next local day.
        const QDate date =
            QDateTime::fromString(test::textOf(entry, "date"), Qt::ISODateWithMs).toLocalTime().date();
        // With this day the window runs from 14 March 2030 to 15 April 2031. A date that cannot be
        // parsed is invalid, sorts before any valid one and fails here.
        EXPECT_GE(date, day.addDays(-366));
        EXPECT_LE(date, day.addDays(31));
        // Entries planned ahead are left out, so newest is the latest one on or before the day; it
        // must be 13 March or later.
        if (date <= day && (!newest.isValid() || date > newest))
            newest = date;
    }
    EXPECT_GE(newest, day.addDays(-2));
}

TEST_F(DemoWorldTest, AnApprovedTransferMovesThePropertyToTheAskingCompany) {
    const test::Account& owner = world.accounts.first();
    // Picks the request that waits for an answer from the owner's company, the side that gives the
    // property away.
    const QList<Json> pending = backend.state<test::TransfersState>().matching([&](const Json& t) {
        return test::hasText(t, "status", "pendingSign") &&
               test::textOf(t, "fromCompanyId") == owner.companyId;
    });
    // One exact match also makes the call to first() below valid.
    ASSERT_EQ(pending.size(), 1);
    const TransferRequest request = TransferRequest::fromJson(pending.first());
    Desk desk(backend.baseUrl());
    desk.signIn(owner);

    // Passing true approves. One answer takes the request from pendingSign to delivered, and the
    // checks after it read the stores again to see the effect.
    const TransferRequest answered = awaitResult(HttpTransferService(desk.client).respond(request, true));
    EXPECT_EQ(answered.status, TransferStatus::delivered);
    // The property must be gone from one company as well as present in the other: a copy on both
    // sides would be no move.
    EXPECT_FALSE(fingerprints(awaitResult(desk.properties->load(request.fromCompanyId.value())))
                     .contains(request.propertyId.value()));
    EXPECT_TRUE(fingerprints(awaitResult(desk.properties->load(request.toCompanyId.value())))
                    .contains(request.propertyId.value()));
    // The property's work orders have to follow it to the new company, or they would point to a
    // property that their company no longer has.
    for (const Json& order : backend.state<test::WorkOrdersState>().all())
        if (test::textOf(order, "propertyId") == request.propertyId.value()) {
            EXPECT_EQ(test::textOf(order, "companyId"), request.toCompanyId.value());
        }
}

} // namespace
} // namespace vemlok
