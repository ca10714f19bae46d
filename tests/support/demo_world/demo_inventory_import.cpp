/*
 * Scripts two import sources for the fake backend, a web page of vacant objects and an uploaded
 * CSV file, and writes that file to disk. Both sources are built from the tables at the top, so
 * the upload's answer and the file's rows come from the same data. Properties and units refer to
 * each other by fingerprint, which makes the fingerprints the values to keep stable and unique
 * when an entry is added.
 */
#include "demo_world/demo_inventory_import.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/ingestion_routes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

const QString vacantObjectsPath = QStringLiteral("/demo/webb/strandvik/lediga-objekt");
const QString sampleFileName = QStringLiteral("fastigheter.csv");

// One object of the page, as the page shows it.
struct VacantObject {
    const char* fingerprint;
    const char* name;
    const char* street;
    const char* postalCode;
    const char* unitIdentifier;
    const char* description;
    int sizeSqm;
    double rent;
};

// The three objects of Strandvik's page; the first is a property the company already has.
const VacantObject vacantObjects[] = {
    {"strandvik-kortedala-7-19", "Kortedala 7:19", "Kortedala torg 4", "415 05", "1102",
     "3 rum och kök, 74 m²", 74, 9845.5},
    {"strandvik-majorna-2-14", "Majorna 2:14", "Karl Johansgatan 52", "414 55", "1201",
     "2 rum och kök, 58 m²", 58, 8120},
    {"strandvik-lundby-11-3", "Lundby 11:3", "Herkulesgatan 18", "417 01", "Lokal A", "Lokal, 120 m²", 120,
     14500},
};

// Name, street, postal code and city. The city column reaches only the written file, because the
// scripted records get theirs from addressOf(); a row has to say Göteborg for the two to agree.
const char* const sampleRows[][4] = {
    {"Gårda 18:4", "Fabriksgatan 9", "412 50", "Göteborg"},
    {"Olskroken 5:12", "Redbergsvägen 21", "416 65", "Göteborg"},
    {"Stigberget 3:8", "Stigbergsliden 6", "414 63", "Göteborg"},
};

Json addressOf(const char* street, const char* postalCode) {
    return {{"street", street}, {"postalCode", postalCode}, {"city", "Göteborg"}};
}

// Turns "Gårda 18:4" into "garda-18-4". The Swedish letters are replaced first, since the pattern
// would otherwise turn them into hyphens. A run of other characters becomes a single hyphen, also
// at the start or end of the name.
std::string slug(const QString& name) {
    QString text = name.toLower();
    text.replace(QStringLiteral("å"), QStringLiteral("a"))
        .replace(QStringLiteral("ä"), QStringLiteral("a"))
        .replace(QStringLiteral("ö"), QStringLiteral("o"));
    text.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return text.toStdString();
}

} // namespace

void seedDemoInventoryImport(FakeBackend& backend) {
    auto& ingestion = backend.state<IngestionState>();
    // The backend's address is known only at run time, so the source URL cannot be a constant.
    const std::string pageUrl = (backend.baseUrl() + vacantObjectsPath).toStdString();
    IngestionState::Page page;
    for (const VacantObject& object : vacantObjects) {
        const Json address = addressOf(object.street, object.postalCode);
        // Built on the property's fingerprint, so equal unit identifiers in different properties
        // stay apart: "strandvik-kortedala-7-19-ledig-1102". The identifier goes in unchanged,
        // with its blank in the case of "Lokal A".
        const std::string unitFingerprint =
            std::string(object.fingerprint) + "-ledig-" + object.unitIdentifier;
        const Json unit{{"fingerprint", unitFingerprint},
                        {"unitIdentifier", object.unitIdentifier},
                        {"sizeSqm", object.sizeSqm},
                        {"rentAmount", object.rent},
                        {"currency", "SEK"}};
        // Every object is entered twice: nested here for the preview, and below as separate
        // property and unit records. Both forms use the same values, so what is previewed matches
        // what is stored.
        page.preview.push_back({{"property",
                                 {{"fingerprint", object.fingerprint},
                                  {"name", object.name},
                                  {"sourceUrl", pageUrl},
                                  {"address", address}}},
                                {"unit", unit},
                                {"raw", {{"rubrik", object.name}, {"beskrivning", object.description}}}});
        page.properties += Json{{"fingerprint", object.fingerprint},
                                {"name", object.name},
                                {"aliases", Json::array()},
                                {"sourceUrl", pageUrl},
                                {"address", address}};
        // A copy, because only the stored unit carries the link to its property; in the preview
        // the nesting shows it.
        Json stored = unit;
        stored["propertyFingerprint"] = object.fingerprint;
        stored["sourceUrl"] = pageUrl;
        page.units += stored;
    }
    ingestion.scriptPage(vacantObjectsPath, std::move(page));

    Json records = Json::array();
    for (const auto& row : sampleRows) {
        const std::string fingerprint = "fil-" + slug(QString::fromUtf8(row[0]));
        records.push_back({{"companyId", "strandvik"},
                           {"fingerprint", fingerprint},
                           {"name", row[0]},
                           {"aliases", Json::array()},
                           {"sourceUrl", "upload://" + sampleFileName.toStdString()},
                           {"address", addressOf(row[1], row[2])}});
    }
    // Counted before the records are moved into the answer, after which their size could not be
    // relied on. Each row is one property without units, so the count serves as both totals.
    const int rows = int(records.size());
    ingestion.scriptUpload(sampleFileName, {{"records", std::move(records)},
                                            {"filename", sampleFileName.toStdString()},
                                            {"format", "csv"},
                                            {"total", rows},
                                            {"propertyCount", rows},
                                            {"unitCount", 0}});
}

void writeInventorySampleFile(const QString& folder) {
    // Fields are not quoted, so no value in the table may contain a semicolon or a line break.
    QByteArray csv = "fastighet;gata;postnummer;ort\n";
    for (const auto& row : sampleRows)
        csv += QByteArray(row[0]) + ';' + row[1] + ';' + row[2] + ';' + row[3] + '\n';
    // Opening for writing replaces an earlier file of that name but does not create a missing
    // folder; that ends in the exception.
    QFile file(QDir(folder).filePath(sampleFileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
}

} // namespace vemlok::test
