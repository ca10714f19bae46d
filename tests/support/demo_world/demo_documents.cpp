/*
 * Prepares both sides of the demonstration's document import: the answers the fake backend gives
 * and the files that are picked for it. The answers are registered under the same three file names
 * that the writer uses, so a renamed constant keeps the two in step. Their contents are not
 * linked, however: the previews are written out by hand, and a change to a sample file has to be
 * repeated in its answer.
 */
#include "demo_world/demo_documents.h"

#include "fake_backend/document_import_routes.h"
#include "fake_backend/fake_backend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

const QString ovkFile = QStringLiteral("ovk-protokoll.pdf");
const QString energyFile = QStringLiteral("energideklaration.csv");
const QString exportFile = QStringLiteral("kontrollpunkter.json");

// A null street leaves the address out altogether instead of giving an empty one.
Json preview(const char* fingerprint, const char* name, const char* street, Json raw) {
    Json property{{"fingerprint", fingerprint}, {"name", name}};
    if (street)
        property["address"] = {{"street", street}, {"city", "Uppsala"}};
    return {{"property", property}, {"raw", std::move(raw)}};
}

Json answerOf(const QString& fileName, Json previews) {
    return {{"previews", std::move(previews)}, {"filename", fileName.toStdString()}, {"total", 0}};
}

// A one-page PDF that says what it stands for.
QByteArray samplePdf() {
    // The text sits in a PDF string between parentheses, so an unbalanced parenthesis in it would
    // end the string early. It starts 72 points from the left and 720 from the bottom of the page.
    const QByteArray text = "BT /F1 14 Tf 72 720 Td (OVK-protokoll, Bjorkhaga Fastigheter AB) Tj ET";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Objects are numbered from 1 by their place in this list, and references such as "4 0 R" rely
    // on that order. Inserting one means renumbering the references after it.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 "
        "R >> >> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The table below needs the byte position of every object, so it is noted just before the
        // object is appended. The first is 9, the length of the header line.
        offsets += pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list, so five objects make six entries. PDF wants each entry
    // to be exactly 20 bytes long, which is why there is a blank before the line break and why
    // offsets are padded to ten digits: 9 becomes 0000000009.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A partial write counts as a failure, just like a file that cannot be opened.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

void seedDemoDocumentImport(FakeBackend& backend) {
    auto& state = backend.state<DocumentImportState>();
    const Json rules[] = {
        {{"sourcePattern", "Kvarnhuset AB"},
         {"sourceType", "name"},
         {"propertyId", "bjorkhaga-kvarnen-2"},
         {"propertyName", "Kvarnen 2"},
         {"autoImport", false}},
        {{"sourcePattern", "Geijersgatan 22A"},
         {"sourceType", "address"},
         {"propertyId", "bjorkhaga-luthagen-14-1"},
         {"propertyName", "Luthagen 14:1"},
         {"autoImport", false}},
        {{"sourcePattern", "Gamla bageriet Svartbäcken"},
         {"sourceType", "name"},
         {"propertyId", "bjorkhaga-svartbacken-8-3"},
         {"propertyName", "Svartbäcken 8:3"},
         {"autoImport", true}},
    };
    // Each rule is copied because the array is const, and the id and company are added here.
    for (Json rule : rules) {
        rule["id"] = state.nextRuleId().toStdString();
        rule["companyId"] = "bjorkhaga";
        state.rules.put(rule);
    }
    const Json ovk{{"documentType", "OVK"},
                   {"inspectionResult", "Godkänd"},
                   {"inspectionDate", "2024-09-12"},
                   {"inspector", "Ventilationskontroll Uppsala AB"},
                   {"interval", "3 år"},
                   {"systemtyp", "FTX"}};
    // Differs from the passed inspection in its result alone, so one file shows both outcomes.
    Json failed = ovk;
    failed["inspectionResult"] = "Ej godkänd";
    // One document yields three properties. The second has no street, so it can be recognised by
    // its name only.
    state.answer(ovkFile,
                 answerOf(ovkFile, {preview("ovk-1", "Kvarnen", "Kvarngatan 12", ovk),
                                    preview("ovk-2", "Svartbäcken", nullptr, ovk),
                                    preview("ovk-3", "Okänd fastighet", "Industrivägen 99", failed)}));
    // The figures are texts in mixed forms: with a unit, bare, and with a blank between the
    // thousands. Code that shows or reads them has to cope with all three.
    state.answer(energyFile, answerOf(energyFile, {preview("energi-1", "Fålhagen 3:7", "Väderkvarnsgatan 41",
                                                           {{"documentType", "Energideklaration"},
                                                            {"energyClass", "C"},
                                                            {"primaryEnergy", "92 kWh/m²"},
                                                            {"referenceEnergy", "110"},
                                                            {"constructionYear", "1968"},
                                                            {"atemp", "2 450"},
                                                            {"inspectionDate", "2024-03-15"},
                                                            {"validUntil", "2034-03-15"}})}));
    // The second date has a year and month but no day.
    state.answer(exportFile, answerOf(exportFile, {preview("export-1", "Luthagen 14:1", "Geijersgatan 22",
                                                           {{"documentType", "Radonmätning"},
                                                            {"inspectionDate", "2023-11-02"},
                                                            {"inspectionResult", "45 Bq/m³"}}),
                                                   preview("export-2", "Granitvägens radhus", "Granitvägen 9",
                                                           {{"documentType", "Legionellakontroll"},
                                                            {"inspectionDate", "2024-06"}})}));
}

QString writeSampleDocuments() {
    // The trailing X's are replaced by random characters, so each call gets a folder of its own.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vemlok-dokument-XXXXXX"));
    if (!folder.isValid())
        throw std::runtime_error("cannot make a folder for the sample documents");
    // Without this the folder would be deleted on return and the caller would get a path to
    // nothing. From here on nothing in this function removes it, even when one of the writes below
    // throws.
    folder.setAutoRemove(false);
    write(folder.filePath(ovkFile), samplePdf());
    write(folder.filePath(energyFile), QByteArray("fastighet;adress;energiklass;primarenergital;datum\n"
                                                  "Fålhagen 3:7;Väderkvarnsgatan 41;C;92;2024-03-15\n"));
    write(
        folder.filePath(exportFile),
        QByteArray(
            R"([{"fastighet": "Luthagen 14:1", "kontroll": "Radonmätning", "datum": "2023-11-02"},)"
            R"( {"fastighet": "Granitvägens radhus", "kontroll": "Legionellakontroll", "datum": "2024-06"}])"
            "\n"));
    return folder.path();
}

} // namespace vemlok::test
