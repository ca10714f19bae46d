/*
 * Turns attachment addresses into green loan inputs by asking the backend about one PDF address
 * after another. Each answer goes to collectInputs, which appends the usable records to one list
 * shared by the whole run. Beside that list runs a flag telling whether the service was reached,
 * which separates a run that found nothing from one that raises.
 */
#include "shared/services/green_loan/green_loan_attachment_analyzer.h"

#include "core/async/task.h"
#include "core/json/json_text.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_kinds.h"

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<const char*, 6> valueKeys{"energyClass",      "primaryEnergy", "referenceEnergy",
                                               "constructionYear", "atemp",         "buildingCategory"};

// An answer that says the service was not there or not for us: no read mark follows from it.
bool countsAsReached(const ApiError& error) {
    // A 404 or 422 is a verdict on the address and counts, while a 401 or 503 says nothing about
    // the document and does not.
    const int status = error.statusCode();
    if (error.kind() != ApiErrorKind::BadResponse || status == 0)
        return false;
    return status != 401 && status != 403 && status != 408 && status != 429 && status < 500;
}

void collectInputs(const Json& answer, QList<GreenLoanInputs>& found) {
    if (!answer.is_object())
        return;
    const auto records = answer.find("records");
    if (records == answer.end() || !records->is_array())
        return;
    for (const Json& record : *records) {
        if (!record.is_object())
            continue;
        Json merged = Json::object();
        if (const auto extra = record.find("extraFields"); extra != record.end() && extra->is_object())
            merged.update(*extra);
        // The record is laid over its extraFields, so its own key wins: "C" in extraFields and "B"
        // in the record give "B".
        merged.update(record);
        Json kept = Json::object();
        // Null and blank values are left out here, so a record holding nothing else is skipped
        // before fromMap.
        for (const char* key : valueKeys)
            if (const auto value = merged.find(key);
                value != merged.end() && !value->is_null() && !jsonTextForm(*value).trimmed().isEmpty())
                kept[key] = *value;
        if (kept.empty())
            continue;
        const GreenLoanInputs inputs = GreenLoanInputs::fromMap(kept);
        // A record with only a floor area or a year says nothing about energy and is dropped.
        if (inputs.energyClass || inputs.primaryEnergy)
            found.append(inputs);
    }
}

} // namespace

GreenLoanAttachmentAnalyzer::GreenLoanAttachmentAnalyzer(std::shared_ptr<ApiClient> client)
    : m_writes(std::move(client)) {}

GreenLoanAttachmentAnalyzer GreenLoanAttachmentAnalyzer::create(std::shared_ptr<PreferenceStore> preferences,
                                                                const QString& baseUrl) {
    if (baseUrl.trimmed().isEmpty())
        return GreenLoanAttachmentAnalyzer(nullptr);
    return GreenLoanAttachmentAnalyzer(createCommitApiClient(std::move(preferences), baseUrl, {15s, 60s}));
}

Task<QList<GreenLoanInputs>> GreenLoanAttachmentAnalyzer::analyzePerAttachment(QString companyId,
                                                                               QStringList urls) {
    QStringList pdfs;
    // The test looks for ".pdf" anywhere in the address, so "plan.PDF?v=2" passes too.
    for (const QString& url : urls)
        if (const QString trimmed = url.trimmed(); !trimmed.isEmpty() && trimmed.toLower().contains(u".pdf"))
            pdfs.append(trimmed);
    QList<GreenLoanInputs> found;
    if (pdfs.isEmpty() || !hasBackend())
        co_return found;
    // The coroutine keeps its own copy, so the sends after a suspension no longer go through this
    // object.
    const WritePath writes = m_writes;
    bool reached = false;
    for (const QString& url : pdfs) {
        try {
            ApiRequest request{.path = QStringLiteral("/api/documents/analyze-attachment"),
                               .body =
                                   Json{{"companyId", companyId.toStdString()}, {"url", url.toStdString()}}};
            auto sending = writes.send(writeKinds::attachmentAnalysis, std::move(request));
            const ApiResponse response = co_await std::move(sending);
            reached = true;
            collectInputs(response.data, found);
        } catch (const ApiError& error) {
            // Once set, the flag stays set: a 404 followed by a 503 ends with an empty list, two
            // 503 raise.
            reached = reached || countsAsReached(error);
        } catch (const std::exception&) {
            // A malformed answer of one address is passed over.
            reached = true;
        }
    }
    if (!reached)
        throw GreenLoanAnalysisUnavailable();
    co_return found;
}

} // namespace vemlok
