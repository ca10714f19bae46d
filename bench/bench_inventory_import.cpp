#include "await.h"
#include "bare_fetch.h"
#include "bench_session.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/ingestion_routes.h"
#include "shared/services/ingestion/ingestion_source_store.h"
#include "shared/services/property/property_inventory_cache.h"
#include "shared/services/property/property_inventory_store.h"
#include "stall_probe.h"
#include "synthetic_inventory.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok::bench {
namespace {

using Json = nlohmann::ordered_json;

// The company's records in their JSON form; a later import renames each one.
Json recordsJson(int count, const char* namePrefix) {
    Json list = Json::array();
    for (PropertyWebsiteRecord record : syntheticInventory(count)) {
        record.name = QString::fromLatin1(namePrefix) + record.name;
        list.push_back(record.toJson());
    }
    return list;
}

// A local copy of `count` records, and a backend whose upload answers the same records renamed.
struct Upload {
    explicit Upload(int count)
        : cacheText(QString::fromStdString(recordsJson(count, "").dump())) {
        Json answer{{"records", recordsJson(count, "Importerad ")},
                    {"filename", "fastigheter.json"},
                    {"format", "json"},
                    {"total", count},
                    {"propertyCount", count},
                    {"unitCount", 0}};
        backend.state<test::IngestionState>().setUploadAnswer(std::move(answer));
        test::awaitResult(preferences->setString(PropertyInventoryCache::storageKey("c1"), cacheText));
    }

    test::FakeBackend backend;
    BackendSession session = signInAdministrator(backend, {QStringLiteral("c1")});
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    QString cacheText;
};

// An uploaded file's answer read and merged into the company's local copy, written back: what the
// inventory section waits for after "Importera", with the longest stall of the UI thread meanwhile.
void uploadMergedIntoLocalCopy(benchmark::State& state) {
    Upload upload(int(state.range(0)));
    auto inventory = std::make_shared<PropertyInventoryStore>(upload.preferences, nullptr,
                                                              [] { return makeReadyTask(QStringList()); });
    IngestionSourceStore store(
        upload.preferences,
        ApiClient::create({.baseUrl = upload.backend.baseUrl(), .headers = upload.session.headers()}), true,
        inventory);
    // The first merge decodes the local copy; later ones find it decoded, as the section's do.
    test::awaitResult(store.uploadDataFile("fastighet\n", "c1", "fastigheter.json", "json"),
                      std::chrono::minutes(1));
    qint64 longestStall = 0;
    for (auto _ : state) {
        const StallProbe probe;
        benchmark::DoNotOptimize(test::awaitResult(
            store.uploadDataFile("fastighet\n", "c1", "fastigheter.json", "json"), std::chrono::minutes(1)));
        test::awaitResult(upload.preferences->flush(), std::chrono::minutes(1));
        longestStall = std::max(longestStall, probe.longestMs());
    }
    state.counters["records"] = double(state.range(0));
    state.counters["longestStallMs"] = double(longestStall);
}

// The upload's request as the store sends it, answered by the backend and decoded by our client.
ApiResponse fetchUploadAnswer(ApiClient& client) {
    auto fetching = client.fetch(ApiRequest{
        .method = "POST",
        .path = QStringLiteral("/api/ingestion-uploads"),
        .body = MultipartBody{{.name = "companyId", .data = "c1"},
                              {.name = "dataFile", .data = "fastighet\n", .fileName = "fastigheter.json"}}});
    return test::awaitResult(std::move(fetching), std::chrono::minutes(1));
}

// The upload's request alone: the part of the upload that is the backend's and the wire's, for
// reading the figures above.
void uploadAnswerFetchedAlone(benchmark::State& state) {
    Upload upload(int(state.range(0)));
    const auto client =
        ApiClient::create({.baseUrl = upload.backend.baseUrl(), .headers = upload.session.headers()});
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchUploadAnswer(*client).data.size());
    state.counters["records"] = double(state.range(0));
}

// The upload's form as the store sends it.
QHttpMultiPart* uploadForm() {
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart company;
    company.setRawHeader("Content-Disposition", "form-data; name=\"companyId\"");
    company.setBody("c1");
    form->append(company);
    QHttpPart file;
    file.setRawHeader("Content-Disposition", "form-data; name=\"dataFile\"; filename=\"fastigheter.json\"");
    file.setBody("fastighet\n");
    form->append(file);
    return form;
}

// The same upload posted over a bare QNetworkAccessManager, its answer parsed beside the local copy
// parsed before (the store keeps its copy decoded too), and the answer's records dumped and written
// to a file: the floor of a merge.
void bareUploadParseAndDump(benchmark::State& state) {
    Upload upload(int(state.range(0)));
    QNetworkAccessManager network;
    const QUrl url(upload.backend.baseUrl() + QStringLiteral("/api/ingestion-uploads"));
    const QByteArray cacheText = upload.cacheText.toUtf8();
    const Json cached = Json::parse(cacheText.cbegin(), cacheText.cend());
    const QString file = upload.folder.filePath(QStringLiteral("bare.json"));
    for (auto _ : state) {
        const QByteArray answerText = test::awaitResult(
            barePostForm(network, url, uploadForm(), upload.session.authorization), std::chrono::minutes(1));
        const Json answer = Json::parse(answerText.cbegin(), answerText.cend());
        benchmark::DoNotOptimize(cached.size());
        writeFileBare(file, QByteArray::fromStdString(answer.at("records").dump()));
    }
    state.counters["records"] = double(state.range(0));
}

VEMLOK_BENCHMARK(uploadMergedIntoLocalCopy)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(uploadAnswerFetchedAlone)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(bareUploadParseAndDump)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok::bench
