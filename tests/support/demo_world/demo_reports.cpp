/*
 * Draws three PDF reports and serves them from the fake backend. A report starts as a Document, a
 * list of pages made of text blocks; paint() turns it into PDF bytes by handing one page at a time
 * to paintPage(), which stacks the blocks downwards. The builders compute inspection, issue and
 * revision days from today's date. The constants of the energy declaration go both into its pages
 * and into energyAnalysis(), so the analysis agrees with the printed text. installDemoReports()
 * draws everything once and shares the bytes with the route's handler.
 */
#include "demo_world/demo_reports.h"

#include "fake_backend/document_analysis_routes.h"
#include "fake_backend/fake_backend.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <memory>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

// These names are the map keys of drawDemoReports() and the last part of each document's address,
// so renaming one changes the address to ask for. Plain ASCII spares the addresses any
// percent-encoding.
const QString ovkFile = QStringLiteral("ovk-protokoll-gottsunda-6-12.pdf");
const QString energyFile = QStringLiteral("energideklaration-falhagen-3-7.pdf");
const QString manualFile = QStringLiteral("drift-och-skotselinstruktion-kvarnen-2.pdf");

const QString owner = QStringLiteral("Björkhaga Fastigheter AB");

// The values of the energy declaration: printed in it, and what the analysis of its address finds.
constexpr char buildingCategory[] = "Kontor";
// The figures stay integers because energyAnalysis() returns them as JSON numbers, while
// energyDeclaration() formats them as text.
constexpr int constructionYear = 1989;
// Entered by hand, not computed from the figures below. 92 of 110 is about 84 percent of the
// requirement, so a changed figure can call for another letter.
constexpr char energyClass[] = "C";
// Both energy figures are in kWh per square metre and year.
constexpr int primaryEnergy = 92;
constexpr int referenceEnergy = 110;
constexpr int heatedArea = 2450;

// One text block of a page; the blocks of a page stand from the top down.
struct Block {
    // Selects font and spacing in paintPage(), whose switch has no default: a new kind needs its
    // own case there, or its blocks are silently left out.
    enum class Kind { title, heading, paragraph, field };
    Kind kind;
    QString text;
    QString value; // of a field, written beside its label
};
using Page = QList<Block>;

// The helpers let the builders read like the page they describe. Only field() fills the value, and
// paintPage() reads it for no other kind.
Block title(const QString& text) {
    return {Block::Kind::title, text, {}};
}
Block heading(const QString& text) {
    return {Block::Kind::heading, text, {}};
}
Block paragraph(const QString& text) {
    return {Block::Kind::paragraph, text, {}};
}
Block field(const QString& label, const QString& value) {
    return {Block::Kind::field, label, value};
}

// A report before drawing. Name and property are joined for the PDF title, as in "OVK-protokoll –
// Gottsunda 6:12", and stand at opposite ends of the page header.
struct Document {
    QString name; // in the header of every page and the PDF's title
    QString property;
    QList<Page> pages;
};

// Lengths are in points, because paint() sets the writer to 72 dots per inch. On A4, 595 points
// wide, the text gets 595 - 2 * 56 = 483, of which 190 go to the labels and 293 to the values.
constexpr qreal margin = 56;
constexpr qreal labelWidth = 190;
const QColor muted(0x6B, 0x72, 0x80);

// The family stays the application's default, so line breaks and heights can differ between
// systems.
QFont fontOf(qreal size, bool bold) {
    QFont font;
    font.setPointSizeF(size);
    font.setBold(bold);
    return font;
}

// Draws the text wrapped into the area's width and gives the height it took.
qreal drawWrapped(QPainter& painter, const QRectF& area, const QString& text) {
    // Receives the rectangle the wrapped text really filled, since the area passed in is a full
    // page high.
    QRectF used;
    painter.drawText(area, Qt::TextWordWrap, text, &used);
    return used.height();
}

// Keeps y at the top of the next block and moves it by the height each block took plus a gap.
// Nothing continues on a following page: text that is too long runs over the footer and past the
// edge, so whoever adds blocks must see that they fit.
void paintPage(QPainter& painter, QSizeF size, const Document& document, qsizetype index) {
    const qreal width = size.width() - 2 * margin;
    // One painter draws the whole document and still carries the pen and font of the page before,
    // so each page sets its own.
    painter.setPen(muted);
    painter.setFont(fontOf(8, false));
    const QRectF header(margin, 24, width, 14);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, document.name);
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, document.property);
    painter.drawLine(QPointF(margin, 42), QPointF(size.width() - margin, 42));
    painter.drawText(QRectF(margin, size.height() - 40, width, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Sida %1 av %2").arg(index + 1).arg(document.pages.size()));

    painter.setPen(Qt::black);
    qreal y = 64;
    for (const Block& block : document.pages[index]) {
        switch (block.kind) {
        case Block::Kind::title:
            painter.setFont(fontOf(18, true));
            y += drawWrapped(painter, QRectF(margin, y, width, size.height()), block.text) + 16;
            break;
        case Block::Kind::heading:
            painter.setFont(fontOf(13, true));
            // The 6 points above a heading count both in the drawing position and in y. A heading
            // 16 high at y = 100 is drawn at 106 and leaves y at 100 + 6 + 16 + 6 = 128.
            y += 6 + drawWrapped(painter, QRectF(margin, y + 6, width, size.height()), block.text) + 6;
            break;
        case Block::Kind::paragraph:
            painter.setFont(fontOf(10, false));
            y += drawWrapped(painter, QRectF(margin, y, width, size.height()), block.text) + 8;
            break;
        case Block::Kind::field: {
            painter.setFont(fontOf(10, true));
            // The label wraps at 180 points, 10 short of the value column, which leaves a gap
            // between the two.
            const qreal label =
                drawWrapped(painter, QRectF(margin, y, labelWidth - 10, size.height()), block.text);
            painter.setFont(fontOf(10, false));
            const qreal value = drawWrapped(
                painter, QRectF(margin + labelWidth, y, width - labelWidth, size.height()), block.value);
            // Either side may wrap, so the taller one decides where the next block starts: a label
            // 12 high beside a value 24 high moves y by 24 + 5 = 29.
            y += std::max(label, value) + 5;
            break;
        }
        }
    }
}

// The order of the declarations matters: painter, writer and buffer each write into the object
// declared before them, and destruction in reverse order keeps each target alive longer than its
// user.
QByteArray paint(const Document& document) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Makes one unit equal one point, which the sizes in paintPage() rely on. At the writer's much
    // higher default resolution the same numbers would fill just a corner of the page.
    writer.setResolution(72);
    writer.setTitle(document.name + QStringLiteral(" – ") + document.property);
    writer.setCreator(owner);
    // With zero margins the origin is the corner of the paper; paintPage() keeps its own margins.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    const QSizeF size = writer.pageLayout().fullRect(QPageLayout::Point).size();
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype index = 0; index < document.pages.size(); ++index) {
        // The writer starts with its first page open, so a page is added only between two pages:
        // twice for a report of three. Doing it for index 0 as well would put a blank page in
        // front.
        if (index > 0)
            writer.newPage();
        paintPage(painter, size, document, index);
    }
    // Completes the PDF in the buffer. It must come before the return, since the destructors run
    // only after the result has been formed.
    painter.end();
    return bytes;
}

QString dayText(QDate day) {
    return day.toString(Qt::ISODate);
}

// The braces nest as document, list of pages, list of blocks, so moving an inner brace moves
// blocks to another page.
Document ovkProtocol(QDate today) {
    // The next inspection is due 1095 days (three years) after this day, so it lies 1095 - 500 =
    // 595 days ahead of today whenever the report is drawn.
    const QDate inspected = today.addDays(-500);
    const QString inspector = QStringLiteral("Ventilationskontroll i Uppsala AB");
    return {
        QStringLiteral("OVK-protokoll"),
        QStringLiteral("Gottsunda 6:12"),
        {{title(QStringLiteral("Protokoll – obligatorisk ventilationskontroll (OVK)")),
          field(QStringLiteral("Fastighet"), QStringLiteral("Gottsunda 6:12")),
          field(QStringLiteral("Adress"), QStringLiteral("Valthornsvägen 5, 756 50 Uppsala")),
          field(QStringLiteral("Fastighetsägare"), owner),
          field(QStringLiteral("Byggnad"), QStringLiteral("Flerbostadshus, 8 våningar, byggår 1971")),
          field(QStringLiteral("Ventilationssystem"), QStringLiteral("F – mekanisk frånluft")),
          field(QStringLiteral("Typ av besiktning"), QStringLiteral("Återkommande besiktning")),
          field(QStringLiteral("Besiktningsdatum"), dayText(inspected)),
          field(QStringLiteral("Resultat"), QStringLiteral("Godkänd")),
          field(QStringLiteral("Nästa besiktning senast"), dayText(inspected.addDays(1095))),
          field(QStringLiteral("Funktionskontrollant"),
                inspector + QStringLiteral(", certifierad funktionskontrollant (behörighet K)")),
          heading(QStringLiteral("Sammanfattning")),
          paragraph(QStringLiteral("Ventilationssystemet uppfyller de krav som gällde när det togs i bruk. "
                                   "Protokollet lämnas till byggnadsnämnden, och ett intyg om genomförd "
                                   "besiktning ska sitta väl synligt i byggnadens entré."))},
         {title(QStringLiteral("Uppmätta luftflöden")),
          field(QStringLiteral("Fläkt FF1, trapphus A"), QStringLiteral("1 180 l/s (projekterat 1 200 l/s)")),
          field(QStringLiteral("Fläkt FF2, trapphus B"), QStringLiteral("1 215 l/s (projekterat 1 200 l/s)")),
          field(QStringLiteral("Fläkt FF3, trapphus C"), QStringLiteral("1 160 l/s (projekterat 1 200 l/s)")),
          field(QStringLiteral("Kontrollerade lägenheter"), QStringLiteral("96 av 96")),
          field(QStringLiteral("Frånluftsdon kök"), QStringLiteral("96 kontrollerade, 4 justerade")),
          field(QStringLiteral("Frånluftsdon badrum"), QStringLiteral("96 kontrollerade")),
          field(QStringLiteral("Tvättstuga och torkrum"), QStringLiteral("Godkända")),
          field(QStringLiteral("Soprum"), QStringLiteral("Godkänt")),
          paragraph(
              QStringLiteral("Flödena är uppmätta med kalibrerat instrument vid normal drift. Avvikelser "
                             "upp till 15 % mot projekterat flöde godtas."))},
         {title(QStringLiteral("Anmärkningar och rekommendationer")),
          paragraph(QStringLiteral("Inga anmärkningar som hindrar godkännande.")),
          paragraph(
              QStringLiteral("Rekommendation 1: Rengör frånluftsdonen i köken vartannat år; fett i donen "
                             "minskar flödet.")),
          paragraph(QStringLiteral("Rekommendation 2: Byt remmarna på fläkt FF2 inom ett år.")),
          heading(QStringLiteral("Underskrifter")), field(QStringLiteral("Funktionskontrollant"), inspector),
          field(QStringLiteral("Fastighetsägare"), owner)}}};
}

// Consumption and savings on the second page are fixed text: a changed heatedArea or primaryEnergy
// shows on the first page without altering them.
Document energyDeclaration(QDate today) {
    // Valid for 3650 days from this day, so the declaration expires 3650 - 3600 = 50 days after
    // today: still in force, but soon due for renewal.
    const QDate made = today.addDays(-3600);
    return {
        QStringLiteral("Energideklaration"),
        QStringLiteral("Fålhagen 3:7"),
        {{title(QStringLiteral("Energideklaration – sammanfattning")),
          field(QStringLiteral("Fastighetsbeteckning"), QStringLiteral("Fålhagen 3:7")),
          field(QStringLiteral("Adress"), QStringLiteral("Väderkvarnsgatan 41, 753 29 Uppsala")),
          field(QStringLiteral("Ägare"), owner),
          field(QStringLiteral("Byggnadskategori"), QString::fromUtf8(buildingCategory)),
          field(QStringLiteral("Nybyggnadsår"), QString::number(constructionYear)),
          field(QStringLiteral("Atemp (uppvärmd area)"), QStringLiteral("%1 m²").arg(heatedArea)),
          heading(QStringLiteral("Energiprestanda")),
          field(QStringLiteral("Energiklass"), QString::fromLatin1(energyClass)),
          field(QStringLiteral("Primärenergital"), QStringLiteral("%1 kWh/m² och år").arg(primaryEnergy)),
          field(QStringLiteral("Krav vid nybyggnad"),
                QStringLiteral("%1 kWh/m² och år").arg(referenceEnergy)),
          field(QStringLiteral("Upprättad"), dayText(made)),
          field(QStringLiteral("Giltig till"), dayText(made.addDays(3650))),
          field(QStringLiteral("Energiexpert"), QStringLiteral("Energiexperten Mälardalen AB")),
          paragraph(QStringLiteral("Energiklassen anger byggnadens primärenergital i förhållande till kravet "
                                   "vid nybyggnad: A har lägst energianvändning och G högst."))},
         {title(QStringLiteral("Energianvändning och åtgärdsförslag")),
          field(QStringLiteral("Fjärrvärme"), QStringLiteral("171 500 kWh/år")),
          field(QStringLiteral("Fastighetsel"), QStringLiteral("49 000 kWh/år")),
          field(QStringLiteral("Komfortkyla"), QStringLiteral("12 300 kWh/år")),
          field(QStringLiteral("Verksamhetsel"), QStringLiteral("Ingår inte i energiprestandan")),
          heading(QStringLiteral("Förslag till åtgärder")),
          paragraph(QStringLiteral("1. LED-belysning med närvarostyrning i trapphus och garage. Beräknad "
                                   "besparing 14 000 kWh/år.")),
          paragraph(
              QStringLiteral("2. Injustering av värmesystemet och sänkt framledningstemperatur nattetid. "
                             "Beräknad besparing 9 000 kWh/år.")),
          paragraph(QStringLiteral("3. Behovsstyrd ventilation i konferensrummen. Beräknad besparing "
                                   "11 000 kWh/år."))}}};
}

// operatingManual() prints both texts in one paragraph and adds the full stop after the interval,
// so the task carries its own and the interval has none.
struct ControlPoint {
    const char* task;
    const char* interval;
};

struct Chapter {
    const char* name;
    std::array<ControlPoint, 3> points;
};

// A chapter's position gives it its number and its share of the pages, so inserting or moving one
// renumbers those after it. The texts hold non-ASCII characters and are read with fromUtf8().
const std::array<Chapter, 10> manualChapters{{
    {"Allmänt och säkerhet",
     {{{"Nycklar och passerkort – stäm av utlämnade nycklar mot nyckellistan.", "varje kvartal"},
       {"Skyltning av utrymningsvägar – kontrollera att skyltarna lyser och syns.", "varje månad"},
       {"Skyddsutrustning i driftutrymmen – kontrollera hjälm, hörselskydd och förbandslåda.",
        "varje halvår"}}}},
    {"Ventilation",
     {{{"Frånluftsfläktarna på vinden – lyssna efter missljud och kontrollera remspänningen.", "varje månad"},
       {"Frånluftsdon i lägenheterna – rengör och kontrollera inställningen enligt OVK-protokollet.",
        "varje år"},
       {"Brandspjäll – provkör och notera resultatet.", "varje år"}}}},
    {"Värme och fjärrvärmecentral",
     {{{"Framledningstemperatur – jämför med reglerkurvan.", "varje vecka"},
       {"Smutsfilter i fjärrvärmecentralen – rengör.", "varje halvår"},
       {"Radiatorventiler – stickprov i fem lägenheter.", "varje år"}}}},
    {"Tappvatten och legionellaskydd",
     {{{"Varmvatten – utgående minst 55 °C, VVC-retur minst 50 °C.", "varje månad"},
       {"Blandningsventiler – kontrollera funktionen.", "varje år"},
       {"Sällan använda tappställen – spola i minst fem minuter.", "varje vecka"}}}},
    {"Hiss",
     {{{"Hisskorg och dörrar – kontrollera nivåstopp och dörrkontakter.", "varje månad"},
       {"Larmknapp – provringning till larmcentralen.", "varje månad"},
       {"Besiktningsintyg – kontrollera att det sitter uppe i hisskorgen.", "varje år"}}}},
    {"El och belysning",
     {{{"Jordfelsbrytare – tryck på testknappen.", "varje kvartal"},
       {"Trapphusbelysning – kontrollera närvarostyrningen och byt trasiga ljuskällor.", "varje månad"},
       {"Elcentraler – kontrollera att de är låsta och märkta.", "varje år"}}}},
    {"Brandskydd",
     {{{"Brandsläckare – kontrollera plomb och tryck.", "varje år"},
       {"Brandvarnare i allmänna utrymmen – provtryck.", "varje kvartal"},
       {"Branddörrar – kontrollera att de stänger och låser av sig själva.", "varje månad"}}}},
    {"Tak, fasad och dagvatten",
     {{{"Hängrännor och stuprör – rensa löv och kontrollera skarvarna.", "varje höst"},
       {"Snörasskydd och takstegar – kontrollera infästningarna.", "varje år"},
       {"Fasad och fönsterbleck – se efter sprickor och lösa delar.", "varje år"}}}},
    {"Tvättstuga",
     {{{"Torktumlare – rengör luddfilter och kondensor.", "varje vecka"},
       {"Golvbrunn – rensa och spola.", "varje månad"},
       {"Bokningstavla – kontrollera funktionen.", "varje kvartal"}}}},
    {"Egenkontroll och journalföring",
     {{{"Avvikelser – för in dem i fastighetsjournalen samma dag.", "löpande"},
       {"Arbetsorder – stäng dem med en kort beskrivning av åtgärden.", "löpande"},
       {"Instruktionen – uppdatera den när installationerna ändras.", "varje år"}}}},
}};

const std::array<const char*, 9> buildingParts{"Trapphus A", "Trapphus B",          "Vind",
                                               "Källare",    "Undercentral",        "Gård",
                                               "Tvättstuga", "Lägenheter plan 1–2", "Lägenheter plan 3–5"};

// A cover, the contents and 68 pages of chapters: 70 pages.
Document operatingManual(QDate today) {
    constexpr int chapterPages = 68;
    constexpr int chapterCount = int(manualChapters.size());
    const auto pagesOf = [](int chapter) {
        // Spreads the pages evenly and gives one extra to the first chapters until the remainder
        // is used up. 68 pages over 10 chapters make 6 each with 8 left, so chapters 1 to 8 get 7
        // pages and the last two get 6: 56 + 12 = 68.
        return chapterPages / chapterCount + (chapter < chapterPages % chapterCount ? 1 : 0);
    };
    Document manual{QStringLiteral("Drift- och skötselinstruktion"), QStringLiteral("Kvarnen 2"), {}};
    manual.pages.append(
        Page{title(QStringLiteral("Drift- och skötselinstruktion")),
             field(QStringLiteral("Fastighet"), QStringLiteral("Kvarnen 2")),
             field(QStringLiteral("Adress"), QStringLiteral("Kvarngatan 12, 753 20 Uppsala")),
             field(QStringLiteral("Upprättad av"), owner + QStringLiteral(", driftavdelningen")),
             field(QStringLiteral("Reviderad"), dayText(today.addDays(-30))),
             paragraph(QStringLiteral(
                 "Instruktionen beskriver hur fastighetens installationer sköts och hur ofta "
                 "varje kontrollpunkt ska gås igenom. Varje utförd kontroll och varje avvikelse "
                 "förs in i fastighetsjournalen."))});
    Page contents{title(QStringLiteral("Innehåll"))};
    // The cover is page 1 and the contents are page 2, so the first chapter opens on page 3.
    int firstPage = 3;
    for (int chapter = 0; chapter < chapterCount; ++chapter) {
        contents.append(field(
            QStringLiteral("%1. %2").arg(chapter + 1).arg(QString::fromUtf8(manualChapters[chapter].name)),
            QStringLiteral("sida %1").arg(firstPage)));
        // Uses the same split as the page loop below, which keeps the printed numbers right:
        // chapters 1, 2 and 3 start on pages 3, 10 and 17, the last one on page 65.
        firstPage += pagesOf(chapter);
    }
    manual.pages.append(contents);
    // Runs on across chapters. Chapter 1 uses the building parts 0 to 6, chapter 2 starts with
    // part 7, and 9 wraps back to the first name.
    int part = 0;
    for (int chapter = 0; chapter < chapterCount; ++chapter) {
        const Chapter& content = manualChapters[chapter];
        for (int section = 1; section <= pagesOf(chapter); ++section) {
            // The last arg() call fills both names in one pass, so a percent sign in a chapter
            // name could not pass for a placeholder. The first section is headed "1.1 Allmänt och
            // säkerhet – Trapphus A".
            Page page{heading(QStringLiteral("%1.%2 %3 – %4")
                                  .arg(chapter + 1)
                                  .arg(section)
                                  .arg(QString::fromUtf8(content.name),
                                       QString::fromUtf8(buildingParts[part++ % buildingParts.size()])))};
            // The pages of a chapter repeat the same three points; section number and building
            // part tell them apart.
            for (const ControlPoint& point : content.points)
                page.append(
                    paragraph(QStringLiteral("%1 Intervall: %2.")
                                  .arg(QString::fromUtf8(point.task), QString::fromUtf8(point.interval))));
            page.append(
                paragraph(QStringLiteral("Avvikelser förs in i fastighetsjournalen med bild och åtgärd.")));
            manual.pages.append(page);
        }
    }
    return manual;
}

Json energyAnalysis() {
    Json record{{"documentType", "Energideklaration"},
                {"buildingCategory", buildingCategory},
                {"constructionYear", constructionYear},
                {"energyClass", energyClass},
                {"primaryEnergy", primaryEnergy},
                {"referenceEnergy", referenceEnergy},
                {"atemp", heatedArea}};
    // The explicit array() keeps "records" a list although it holds a single record.
    return Json{{"records", Json::array({std::move(record)})}};
}

} // namespace

QMap<QString, QByteArray> drawDemoReports(QDate today) {
    return {{ovkFile, paint(ovkProtocol(today))},
            {energyFile, paint(energyDeclaration(today))},
            {manualFile, paint(operatingManual(today))}};
}

void installDemoReports(FakeBackend& backend, QDate today) {
    // The handler outlives this function, so it shares ownership of the map. Drawing before the
    // route exists leaves a request with a mere lookup, and the const map needs no lock.
    const auto documents = std::make_shared<const QMap<QString, QByteArray>>(drawDemoReports(today));
    backend.route("GET", QLatin1String(demoReportsPath) + QStringLiteral(":name"),
                  [documents](const ReceivedRequest& request) {
                      const auto found =
                          documents->constFind(request.pathParams.value(QStringLiteral("name")));
                      if (found == documents->cend())
                          return Reply::json({{"error", "Not found"}}, 404);
                      return Reply::raw(*found, "application/pdf");
                  });
    // Built from the same two constants as the served address, without a host, so it follows a
    // change to either.
    backend.state<DocumentAnalysisState>().answer(QLatin1String(demoReportsPath) + energyFile,
                                                  energyAnalysis());
}

} // namespace vemlok::test
