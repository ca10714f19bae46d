#include "await.h"
#include "bare_fetch.h"
#include "bench_session.h"
#include "core/async/background.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "data/repositories/remote_commit_repository.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "matching_stall.h"
#include "presentation/features/admin/users/document_import/address_matching.h"
#include "presentation/features/admin/users/document_import/doc_import_confirmation.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/property/property_inventory_cache.h"
#include "shared/services/property/property_inventory_store.h"
#include "silent_notifications.h"
#include "stall_probe.h"
#include "synthetic_inventory.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace vemlok::bench {
namespace {

using document_import::MatchingInputs;
using document_import::RecordToMatch;

// 200 analysed records, named and addressed the way documents write them, against 2,000 properties
// with aliases: the matching runs on a worker and its result is applied in one step, so the UI
// thread's longest stall is what counts ("stall_ms", at most 16).
void BM_DocumentImportMatchingStall(benchmark::State& state) {
    QList<PropertyWebsiteRecord> properties = syntheticInventory(2000);
    for (qsizetype i = 0; i < properties.size(); ++i)
        properties[i].aliases = {QStringLiteral("Hus %1").arg(i), QStringLiteral("Byggnad %1").arg(i)};
    QList<RecordToMatch> records;
    for (int i = 0; i < 200; ++i) {
        const PropertyWebsiteRecord& property = properties[(i * 37) % properties.size()];
        const QString street =
            property.address && property.address->street ? *property.address->street : QString();
        records += RecordToMatch{i % 3 == 0 ? property.name.toUpper() : QStringLiteral("Okänd %1").arg(i),
                                 i % 2 == 0 ? street : QStringLiteral("Industrivägen %1").arg(i)};
    }
    const MatchingInputs inputs{.candidates = properties, .rules = {}, .autoRules = true};
    measureMatchingStall(state, records, inputs);
}

VEMLOK_BENCHMARK(BM_DocumentImportMatchingStall)->Unit(benchmark::kMillisecond)->Iterations(3);

using Json = nlohmann::ordered_json;
using document_import::ConfirmationInputs;
using document_import::EditablePreviewRecord;

// 200 reviewed OVK protocols, each paired with its own property of a company of 2,000 whose local
// copy is on disk: a confirmation makes a journal entry and a compliance entry for each.
struct Confirmation {
    Confirmation() {
        inputs.companyId = QStringLiteral("c1");
        inputs.userId = QStringLiteral("u1");
        // An administrator of the company, who may change its compliance entries.
        inputs.access = std::make_shared<const RbacContext>(RbacContext{
            .role = Role::admin, .companyId = inputs.companyId, .companyIds = {inputs.companyId}});
        inputs.companyProperties = syntheticInventory(2000);
        Json cached = Json::array();
        for (const PropertyWebsiteRecord& property : std::as_const(inputs.companyProperties))
            cached.push_back(property.toJson());
        test::awaitResult(preferences->setString(PropertyInventoryCache::storageKey(inputs.companyId),
                                                 QString::fromStdString(cached.dump())));
        for (int i = 0; i < 200; ++i) {
            const PropertyWebsiteRecord& property = inputs.companyProperties[i * 10];
            EditablePreviewRecord record;
            record.name = property.name;
            record.documentType = QStringLiteral("OVK-protokoll");
            record.inspectionResult = QStringLiteral("Godkänd");
            record.inspectionDate = QStringLiteral("2024-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            record.propertyId = property.fingerprint;
            record.propertyName = property.name;
            record.matchConfidence = document_import::MatchConfidence::Perfect;
            record.categoryId = QStringLiteral("ovk");
            inputs.records += record;
        }
    }

    // Each round imports another document, so that no journal entry is found from an earlier one.
    Task<document_import::ConfirmationResult> confirm() {
        ++round;
        for (EditablePreviewRecord& record : inputs.records)
            record.inspector = QStringLiteral("Inspektör %1").arg(round);
        return document_import::confirmDocImport(inputs, {commits, journal, inventory});
    }

    test::FakeBackend backend;
    BackendSession session = signInAdministrator(backend, {QStringLiteral("c1")});
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    std::shared_ptr<ApiClient> client =
        ApiClient::create({.baseUrl = backend.baseUrl(), .headers = session.headers()});
    std::shared_ptr<RemoteCommitRepository> journal = std::make_shared<RemoteCommitRepository>(client);
    std::shared_ptr<ZevivoVervice> commits =
        std::make_shared<ZevivoVerviceImpl>(journal, std::make_shared<test::SilentNotifications>());
    std::shared_ptr<PropertyInventoryStore> inventory = std::make_shared<PropertyInventoryStore>(
        preferences, client, [] { return makeReadyTask(QStringList{"c1"}); });
    ConfirmationInputs inputs;
    int round = 0;
};

// "Bekräfta import" of 200 records, from the first request to the summary, with the longest stall
// of the UI thread meanwhile; the requests it sent are the baseline's script.
void documentImportConfirmation(benchmark::State& state) {
    Confirmation confirmation;
    qint64 longestStall = 0;
    for (auto _ : state) {
        const StallProbe probe;
        const auto result = test::awaitResult(confirmation.confirm(), std::chrono::minutes(2));
        if (result.failure)
            state.SkipWithError(result.failure->toStdString().c_str());
        else if (result.counts.entries != 200 || result.counts.created != 200)
            state.SkipWithError("the confirmation did not import every record");
        longestStall = std::max(longestStall, probe.longestMs());
    }
    state.counters["requests"] = double(confirmation.backend.requestCount()) / double(state.iterations());
    state.counters["longestStallMs"] = double(longestStall);
}

// The same requests as one confirmation sent one after another over a bare QNetworkAccessManager,
// each answer parsed, then the company's local copy (parsed once before, as the store keeps it)
// dumped and written to a file: what the confirmation would cost if it did nothing but talk to the
// backend and write its copy once.
void documentImportConfirmationBare(benchmark::State& state) {
    Confirmation confirmation;
    test::awaitResult(confirmation.confirm(), std::chrono::minutes(2));
    const QList<RecordedRequest> script = recordedRequests(confirmation.backend);
    if (script.isEmpty()) {
        state.SkipWithError("the confirmation sent no request to replay");
        return;
    }
    const QByteArray cacheText =
        test::awaitResult(confirmation.preferences->getString(
                              PropertyInventoryCache::storageKey(confirmation.inputs.companyId)))
            .value_or(QString())
            .toUtf8();
    const Json cached = Json::parse(cacheText.cbegin(), cacheText.cend());
    const QString file = confirmation.folder.filePath(QStringLiteral("bare.json"));
    QNetworkAccessManager network;
    int round = 0;
    for (auto _ : state) {
        // Journal entries carry their own ids, which the backend refuses twice.
        state.PauseTiming();
        QList<RecordedRequest> renamed = script;
        ++round;
        for (RecordedRequest& request : renamed) {
            if (request.method != "POST" || request.body.isEmpty())
                continue;
            Json body = Json::parse(request.body.cbegin(), request.body.cend());
            if (body.is_object() && body.contains("id")) {
                body["id"] = body["id"].get<std::string>() + "-" + std::to_string(round);
                request.body = QByteArray::fromStdString(body.dump());
            }
        }
        state.ResumeTiming();
        test::awaitResult(replayInTurn(network, confirmation.backend.baseUrl(), std::move(renamed)),
                          std::chrono::minutes(2));
        writeFileBare(file, QByteArray::fromStdString(cached.dump()));
    }
    state.counters["requests"] = double(script.size());
}

VEMLOK_BENCHMARK(documentImportConfirmation)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(documentImportConfirmationBare)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok::bench
