/*
 * Builds a fixed catalogue of Swedish building criteria and the control interval that belongs to
 * each of them. Compile-time tables hold the raw text under short ids. On first use they are
 * turned into Qt values under full ids. The intervals come first: each row's short id is looked up
 * in the interval groups and the hits go into an ordered map. The criteria list is then built from
 * the same rows, with name and area taken from the indicator table and the interval read back from
 * that map. Both results are function-local statics, built once and handed out by const reference.
 */
#include "shared/services/commit/mbid_criteria.h"

#include <array>
#include <string_view>

namespace vemlok {
namespace {

// One heading that criteria are sorted under. Rows don't point to it directly: indicatorOf matches
// the first two characters of a row's id against the number here, so renaming a heading or moving
// it to another area changes every criterion with that prefix at once.
struct Indicator {
    // Always two digits with the leading zero, since it is compared as text with the start of a
    // row's id: "1" would never match "01:O:1".
    std::string_view number;
    const char* name;
    // Broader grouping above the name, repeated as plain text in each entry. An area can share its
    // wording with an indicator, as "Inomhusmiljö" does for 06, so the two fields must not be used
    // interchangeably as keys.
    const char* area;
};

// The extent is written out, so adding an indicator means raising 15 as well; an extra entry
// without that does not compile. The order is only for reading, because the lookup searches by
// number. Each two-digit prefix used in the rows below needs an entry here.
constexpr std::array<Indicator, 15> indicators{{
    {"01", "Kommunikation", "Resurser"},
    {"02", "Fastighetsnära tjänster", "Resurser"},
    {"03", "Avfall", "Resurser"},
    {"04", "Installationer", "Inomhusmiljö"},
    {"05", "Ventilation", "Inomhusmiljö"},
    {"06", "Inomhusmiljö", "Inomhusmiljö"},
    {"07", "Fukt och vatten", "Inomhusmiljö"},
    {"08", "Hållbar förvaltning", "Skick"},
    {"09", "Byggnadsdelar och utrymmen", "Skick"},
    {"10", "Material", "Skick"},
    {"11", "Energi", "Klimatpåverkan"},
    {"12", "Mätning och uppföljning", "Klimatpåverkan"},
    {"13", "Hållbara transporter", "Klimatpåverkan"},
    {"14", "Utomhusmiljö", "Utomhusmiljö"},
    {"15", "Biologisk mångfald", "Utomhusmiljö"},
}};

// Ids are written without the common prefix "MBiD:2.0:".
struct Row {
    // The code reads this by position: characters 0 and 1 are the indicator number and character 3
    // is the level, "O" or "V". In "11:V:2e" that gives "11" and "V". A trailing letter goes with
    // requirements that list point steps: b with two, c with three, e with five. The code does not
    // interpret that letter, but it is part of the id and has to be repeated in the interval
    // groups.
    std::string_view id;
    // Swedish name of a pictogram, passed on as text. It is not unique and can't identify a
    // criterion: "Skiftnyckel" appears on several rows, and "Våg" stands on both 03:V:2b and
    // 08:O:1.
    const char* symbol;
    // Shown as written. The Radon and Energiklass rows carry "(Obligatorisk)" or "(Valfri)" in the
    // title to tell the pairs apart, but the level itself is taken from the id, so the two must be
    // kept in agreement by hand.
    const char* title;
    // Free text that nothing here parses. Point steps such as "1 p:" and frequencies such as "två
    // gånger per år" have no effect on the level or the control interval; a changed frequency
    // needs its own change in intervalGroups.
    const char* requirement;
    const char* evidence;
};

// The order of the rows is the order of the finished criteria list and of the keys in the interval
// map. The extent must equal the number of entries: a larger one leaves trailing rows with an
// empty id, which the builders would still process. Long texts are split into adjacent literals
// that the compiler joins without adding anything, so each piece must keep the space at its end or
// two words run together. The literals contain non-ASCII letters and are later decoded as UTF-8,
// so they must be compiled as UTF-8.
constexpr std::array<Row, 90> rows{{
    {"01:O:1", "Mobiltelefon", "Digital felanmälan",
     "Brukare ska kunna göra felanmälan digitalt dygnet runt, och varje anmälan ska registreras, återkopplas "
     "och följas upp till åtgärd.",
     "Beskrivning av felanmälningssystemet och utdrag med registrerade och åtgärdade ärenden."},
    {"01:V:1", "Pratbubbla", "Feedback från brukarna",
     "Brukarnas upplevelse av byggnaden och förvaltningen ska undersökas minst en gång per år, och "
     "resultatet "
     "ska leda till en handlingsplan.",
     "Sammanställning av brukarundersökningen och handlingsplan med åtgärder."},
    {"01:V:2", "Gående person", "Trygghetsvandring",
     "En trygghetsvandring med brukare ska genomföras årligen i och kring byggnaden, och brister i "
     "belysning, "
     "skymd sikt och låsning ska åtgärdas.",
     "Protokoll från trygghetsvandringen med deltagare, noterade brister och åtgärdsplan."},
    {"02:V:1", "Handslag", "Hållbart avtal",
     "Hyresavtal eller grön bilaga ska innehålla gemensamma mål för energi, avfall och inomhusmiljö som "
     "följs "
     "upp årligen med hyresgästen.",
     "Undertecknat avtal eller grön bilaga samt protokoll från den årliga uppföljningen."},
    {"02:V:2", "Informationsskylt", "Information till brukare",
     "Brukarna ska få samlad information om byggnadens hållbarhetsarbete, energianvändning, avfallssortering "
     "och hur de själva kan bidra.",
     "Informationsmaterial, anslag eller webbsida som visar vad brukarna har fått."},
    {"02:V:3", "Roterande pilar", "Flexibla och multifunktionella utrymmen",
     "Byggnaden ska ha utrymmen som kan användas för flera ändamål eller enkelt ställas om, till exempel en "
     "samlingslokal som även fungerar som arbetsplats.",
     "Ritning eller beskrivning av utrymmena och hur de bokas och används."},
    {"02:V:4", "Skiftnyckel", "Delningstjänst",
     "Brukarna ska ha tillgång till en tjänst för att låna eller dela verktyg, utrustning eller andra "
     "föremål, "
     "och tjänsten ska hållas i drift.",
     "Beskrivning av delningstjänsten, utlåningslogg och fotografier av utrustningen."},
    {"02:V:5", "Tvättkorg", "Tvättstuga",
     "En gemensam tvättstuga ska finnas med energieffektiva maskiner och bokningssystem, och maskinerna ska "
     "kontrolleras regelbundet.",
     "Förteckning över maskiner med energiklass och logg över tillsynen av tvättstugan."},
    {"03:O:1", "Återvinningssymbol", "Information om avfallssortering",
     "Tydlig information om hur avfall ska sorteras ska finnas vid alla avfallsutrymmen och lämnas till nya "
     "brukare vid inflyttning.",
     "Fotografier av skyltningen i avfallsutrymmen och det informationsblad som delas ut."},
    {"03:V:1", "Äpple", "Matavfall",
     "Separat insamling av matavfall ska erbjudas alla brukare, med kärl och påsar som är lätta att använda.",
     "Avtal om hämtning av matavfall och fotografier av insamlingskärlen."},
    {"03:V:2b", "Våg", "Mätning av avfall",
     "1 p: Mängden restavfall mäts eller vägs och följs upp minst en gång per år. 2 p: Även varje sorterad "
     "fraktion mäts och resultatet redovisas för brukarna.",
     "Statistik från avfallsentreprenören eller egen vägning samt sammanställning per fraktion."},
    {"03:V:3c", "Soptunna", "Antal avfallsfraktioner",
     "1 p: Minst fem fraktioner kan sorteras i anslutning till byggnaden. 2 p: Minst sju fraktioner. 3 p: "
     "Minst nio fraktioner, inklusive farligt avfall och elavfall.",
     "Förteckning över fraktionerna och fotografier av avfallsutrymmet."},
    {"03:V:4", "Nedåtgående graf", "Rutin för minskning av avfall",
     "En rutin för att minska mängden avfall ska finnas med mål och aktiviteter, och den ska följas upp "
     "minst "
     "två gånger per år.",
     "Dokumenterad rutin med mål och protokoll från uppföljningarna."},
    {"04:O:1", "Mutter och bult", "Tillsyn och skötsel av installationer",
     "Tekniska installationer för värme, ventilation och vatten ska ha en skötselplan och ronderas enligt "
     "planen, med avvikelser dokumenterade och åtgärdade.",
     "Skötselplan, rondprotokoll och logg över åtgärdade avvikelser."},
    {"04:V:1c", "Datorskärm", "Styr- och reglersystem",
     "1 p: Värme och ventilation styrs av ett system med tidsprogram som ses över regelbundet. 2 p: Systemet "
     "larmar vid avvikelser och larmen hanteras. 3 p: Driften följs upp via fjärruppkoppling med "
     "trendloggning.",
     "Skärmbilder från styrsystemet, larmlogg och trendkurvor."},
    {"04:V:2", "Vattendroppe", "Cirkulationspump, tryckreglering",
     "Cirkulationspumpar för värme ska vara tryckstyrda eller varvtalsreglerade så att flödet anpassas efter "
     "behovet.",
     "Produktblad för pumparna och fotografi av installationen."},
    {"04:V:3", "Stoppknapp", "Cirkulationspumpar, driftstopp",
     "Cirkulationspumpar i värmesystemet ska stängas av automatiskt när det inte finns något värmebehov, "
     "till "
     "exempel sommartid.",
     "Inställningar i styrsystemet eller driftinstruktion som visar sommarstoppet."},
    {"04:V:4", "Termometer", "Rumsreglering av värme",
     "Värmen ska regleras rum för rum med termostatventiler eller motsvarande, och ventilerna ska "
     "kontrolleras "
     "och vid behov bytas.",
     "Protokoll från kontrollen av termostatventiler och förteckning över utbytta ventiler."},
    {"04:V:5", "Snöflinga", "Rumsreglering av kyla",
     "Där komfortkyla finns ska den kunna regleras per rum eller zon, och kyla och värme får inte arbeta mot "
     "varandra.",
     "Beskrivning av kylsystemet och inställningar för zonregleringen."},
    {"04:V:6", "Iskub", "Förekomst av köldmedier",
     "Alla aggregat med köldmedier ska finnas i en förteckning med typ och mängd köldmedium, och "
     "förteckningen "
     "ska hållas aktuell.",
     "Aktuell förteckning över aggregaten med köldmedietyp och fyllnadsmängd."},
    {"04:V:7", "Varningslampa", "Läckagedetektering av köldmedier",
     "Aggregat med köldmedier ska ha läckagevarning eller kontrolleras regelbundet, och läckage ska åtgärdas "
     "utan dröjsmål.",
     "Kontrollrapporter, larmlogg och journal över åtgärdade läckage."},
    {"05:O:1", "Checklista", "OVK",
     "Resultatet från senaste lagstadgade ventilationsbesiktningen (OVK) ska vara godkänt utan kvarstående "
     "anmärkningar.",
     "Besiktningsprotokoll med godkänt utlåtande."},
    {"05:V:1", "Skiftnyckel", "Injusterat ventilationssystem",
     "Ventilationssystemet ska vara injusterat så att varje rum får de luftflöden som det är projekterat "
     "för.",
     "Injusteringsprotokoll med uppmätta och projekterade luftflöden."},
    {"05:V:2c", "Fläkt", "Fläktar",
     "1 p: Fläktarna i ventilationsaggregaten har en specifik fläkteffekt (SFP) på högst 2,0 kW/(m³/s). 2 p: "
     "Högst 1,5 kW/(m³/s). 3 p: Högst 1,0 kW/(m³/s).",
     "Mätprotokoll eller produktdata som visar fläktarnas SFP-värde."},
    {"05:V:3", "Filter", "Filter i ventilationsaggregat",
     "Filter i ventilationsaggregaten ska hålla minst filterklass ePM1 50 % på tilluften och bytas enligt en "
     "fastställd plan.",
     "Logg över filterbyten och märkning av filtren med klass och bytesdatum."},
    {"05:V:4", "Klocka", "Ventilationens drifttider",
     "Ventilationens drifttider ska anpassas efter hur lokalerna används och ses över när verksamheten "
     "ändras.",
     "Tidsprogram i styrsystemet och anteckning om den senaste översynen."},
    {"05:V:5", "Person", "Behovstyrd ventilation",
     "Ventilationen i rum med varierande närvaro ska styras efter behov, till exempel med närvarogivare "
     "eller "
     "mätning av koldioxid.",
     "Beskrivning av styrningen och fotografier av givarna."},
    {"05:V:6c", "Eldslåga", "Värmeåtervinning",
     "1 p: Ventilationen har värmeåtervinning med en temperaturverkningsgrad på minst 50 %. 2 p: Minst 65 %. "
     "3 p: Minst 80 %.",
     "Mätprotokoll eller driftdata som visar värmeåtervinningens verkningsgrad."},
    {"06:O:1", "Termometer", "Termiskt komfort",
     "Inomhustemperaturen ska hållas inom de gränser som Folkhälsomyndigheten anger, och klagomål på "
     "temperaturen ska utredas och åtgärdas.",
     "Temperaturmätningar, klagomålslogg och dokumenterade åtgärder."},
    {"06:O:2", "Radioaktivt tecken", "Radon (Obligatorisk)",
     "Radonhalten ska vara uppmätt med godkänd metod och understiga referensnivån 200 Bq/m³ i utrymmen där "
     "människor vistas regelbundet.",
     "Mätprotokoll från ackrediterat laboratorium."},
    {"06:V:1", "Leende ansikte", "Upplevd termisk komfort",
     "Brukarnas upplevelse av temperatur och drag ska undersökas årligen, och minst 80 % av de svarande ska "
     "vara nöjda.",
     "Enkätresultat och handlingsplan för de utrymmen där nöjdheten är låg."},
    {"06:V:2", "Radioaktivt tecken", "Radon (Valfri)",
     "Radonhalten ska vara högst 100 Bq/m³ i samtliga utrymmen där människor vistas regelbundet.",
     "Mätprotokoll som visar radonhalten per mätpunkt."},
    {"06:V:3b", "Sol", "Solavskärmning lokal",
     "1 p: Lokaler mot söder, öster och väster har solavskärmning som brukarna kan reglera. 2 p: "
     "Avskärmningen är utvändig och styrs automatiskt efter solinstrålningen.",
     "Fotografier av solavskärmningen och beskrivning av styrningen."},
    {"06:V:4b", "Hus", "Solavskärmning bostad",
     "1 p: Bostäder med fönster mot söder eller väster har invändig solavskärmning. 2 p: Solavskärmningen är "
     "utvändig, till exempel markiser eller utvändiga persienner.",
     "Fotografier och förteckning över vilka lägenheter som har solavskärmning."},
    {"06:V:5", "Fönster", "Dagsljus och utblick",
     "Rum där människor vistas mer än tillfälligt ska ha tillgång till dagsljus och fri utblick genom "
     "fönster.",
     "Planritningar med markerade fönster och fotografier av utblicken."},
    {"06:V:6", "Glödlampa", "Belysning i allmänna utrymmen",
     "Belysningen i trapphus, entréer och andra allmänna utrymmen ska vara energieffektiv, närvarostyrd och "
     "ge "
     "god ljuskvalitet.",
     "Förteckning över armaturer och styrning samt fotografier."},
    {"06:V:7", "Högtalare", "Lyssningstest",
     "Ljudmiljön ska bedömas genom ett lyssningstest på plats där buller från installationer, grannar och "
     "trafik noteras och åtgärdas vid behov.",
     "Protokoll från lyssningstestet med noteringar per rum."},
    {"07:O:1", "Vattendroppe", "Fuktkontroll",
     "Byggnaden ska kontrolleras för fukt i riskutsatta delar som källare, vindar och våtrum, och upptäckta "
     "fuktskador ska åtgärdas.",
     "Protokoll från fuktronderna och dokumentation av åtgärdade skador."},
    {"07:O:2", "Bakterie", "Temperaturmätning och legionella",
     "Temperaturen på varmvatten och varmvattencirkulation ska mätas regelbundet; varmvattnet ska hålla "
     "minst "
     "50 °C vid tappstället och 60 °C i beredaren.",
     "Mätlogg med datum, mätpunkt och uppmätt temperatur."},
    {"07:V:1", "Verktyg", "Hantering av fukt- och vattenskador",
     "En rutin ska beskriva hur fukt- och vattenskador anmäls, utreds, åtgärdas och dokumenteras i hela "
     "beståndet.",
     "Dokumenterad rutin och exempel på ett hanterat ärende."},
    {"07:V:2", "Bockmarkering", "Säker Vatteninstallation",
     "Vatteninstallationer i våtrum och kök ska vara utförda enligt branschreglerna för säker "
     "vatteninstallation.",
     "Intyg om säker vatteninstallation från behörigt företag."},
    {"07:V:3b", "Vattenkran", "Läckagedetektering av tappvatten",
     "1 p: Läckagevakt eller vattenfelsbrytare finns i kök och våtrum. 2 p: Läckagelarmen är uppkopplade så "
     "att larm når förvaltningen direkt.",
     "Förteckning över installerade läckagevakter och larmlogg."},
    {"07:V:4", "Duschhuvud", "Vattenbesparande blandare",
     "Blandare i kök och vid tvättställ ska vara vattenbesparande med ett flöde på högst 6 liter per minut.",
     "Produktblad för blandarna och förteckning över var de sitter."},
    {"07:V:5", "Badkar", "Vattenbesparande duschar",
     "Duschar ska ha vattenbesparande munstycken med ett flöde på högst 9 liter per minut.",
     "Produktblad för duschmunstyckena och förteckning över installationerna."},
    {"07:V:6", "Toalett", "Vattenbesparande toaletter",
     "Toaletter ska vara snålspolande med två spolknappar och högst 4 liter per fullspolning.",
     "Produktblad för toalettstolarna och förteckning över installationerna."},
    {"08:O:1", "Våg", "Översvämningsrisk",
     "Risken för översvämning från skyfall, vattendrag och hav ska vara bedömd för fastigheten, med åtgärder "
     "där risken är hög.",
     "Riskbedömning med kartunderlag och beslutade åtgärder."},
    {"08:O:2", "Kalender", "Underhållsplan",
     "En underhållsplan för minst tio år ska finnas och uppdateras vartannat år med genomfört och planerat "
     "underhåll.",
     "Aktuell underhållsplan med datum för den senaste revideringen."},
    {"08:V:1", "Jordglob", "Klimatrisk- och sårbarhetsanalys",
     "En analys av hur ett förändrat klimat med värmeböljor, skyfall och stormar påverkar byggnaden ska "
     "göras "
     "och hållas aktuell.",
     "Klimatrisk- och sårbarhetsanalys med datum och ansvarig."},
    {"08:V:2", "Sköld", "Anpassningslösningar kopplade till klimatrisk- och sårbarhetsanalys",
     "Åtgärder som minskar de risker som klimatanalysen pekar ut ska vara genomförda eller tidsatta i en "
     "plan.",
     "Åtgärdsplan med status och dokumentation av genomförda åtgärder."},
    {"08:V:3", "Hammare", "Renovering och hyresgästanpassning",
     "Renoveringar och hyresgästanpassningar ska följa en rutin med krav på materialval, återbruk och "
     "omhändertagande av avfall.",
     "Rutin för renovering och exempel från ett genomfört projekt."},
    {"09:O:1", "Kontorsbyggnad", "Tillsyn och skötsel av byggnad",
     "Klimatskal, tak, fasader och allmänna utrymmen ska ronderas enligt en skötselplan, och brister ska "
     "dokumenteras och åtgärdas.",
     "Skötselplan och protokoll från byggnadsronderna."},
    {"09:V:1", "Skiftnyckel", "Tillsyn och skötsel av teknik- och miljörum",
     "Teknik- och miljörum ska hållas rena och låsta och ronderas regelbundet så att utrustningen är "
     "åtkomlig "
     "och i gott skick.",
     "Rondprotokoll och fotografier av utrymmena."},
    {"09:V:2b", "Fönster", "Energieffektiva fönster",
     "1 p: Fönstren i byggnaden har ett U-värde på högst 1,3 W/m²K. 2 p: Högst 1,0 W/m²K.",
     "Produktdata eller energiberäkning som visar fönstrens U-värde."},
    {"09:V:3", "Eldslåga", "Värmesystem",
     "Värmesystemet ska vara injusterat och kontrolleras årligen så att alla radiatorer får rätt flöde och "
     "temperatur.",
     "Injusteringsprotokoll och anteckningar från den årliga kontrollen."},
    {"09:V:4", "Kvast", "Städbarhet av golv",
     "Golv i allmänna utrymmen ska ha släta och täta ytor som är lätta att städa utan starka "
     "rengöringsmedel.",
     "Materialförteckning och fotografier av golvytorna."},
    {"09:V:5", "Dörr", "Städbarhet i entréer",
     "Entréer ska ha skrapgaller och textila mattor som fångar smuts, och mattorna ska rengöras eller bytas "
     "regelbundet.",
     "Fotografier av entréerna och avtal om mattservice."},
    {"09:V:6", "Badrum", "Städbarhet i våtrum",
     "Våtrum ska ha ytskikt och inredning som är lätta att rengöra och tål fukt, utan svåråtkomliga fogar.",
     "Materialförteckning och fotografier av våtrummen."},
    {"10:O:1", "Varningstriangel", "Inventering av miljö- och hälsofarliga ämnen",
     "Byggnaden ska vara inventerad för PCB, asbest, kvicksilver och andra miljö- och hälsofarliga ämnen, "
     "och "
     "fynden ska dokumenteras.",
     "Inventeringsrapport med fynd och placering."},
    {"10:O:2", "Provrör", "Miljö- och hälsofarliga ämnen",
     "Påträffade ämnen ska hanteras enligt en åtgärdsplan, och förteckningen över kemiska produkter i "
     "förvaltningen ska ses över årligen.",
     "Åtgärdsplan och aktuell kemikalieförteckning."},
    {"10:V:1", "Stol", "Cirkularitet, inredning",
     "Vid inköp av inredning ska begagnade eller återbrukade produkter väljas i första hand, och utrangerad "
     "inredning ska gå till återbruk.",
     "Inköpsrutin och exempel på återbrukad inredning."},
    {"10:V:2", "Anteckningsbok", "Loggbok",
     "En loggbok ska föras över de byggvaror och material som tillförs byggnaden vid underhåll och "
     "ombyggnad.",
     "Utdrag ur loggboken med produkter och mängder."},
    {"10:V:3", "Fabrik", "Fastighetsföroreningar i förvaltning",
     "Det ska finnas en rutin för att upptäcka och hantera föroreningar i mark och byggnad, till exempel "
     "från "
     "oljetankar eller tidigare verksamhet.",
     "Dokumenterad rutin och eventuella undersökningar."},
    {"10:V:4b", "Återvinningssymbol", "Främja återbruk i egen förvaltning och hos brukare",
     "1 p: Förvaltningen har en rutin för att ta vara på byggprodukter för återbruk. 2 p: Även brukarna "
     "erbjuds en plats eller tjänst för att lämna och hämta återbruk.",
     "Rutin för återbruk och fotografier av återbruksplatsen."},
    {"10:V:5", "Cirkulära pilar", "Återbruksinventering",
     "Inför renovering eller rivning ska byggdelar och produkter som kan återbrukas inventeras och "
     "dokumenteras.",
     "Återbruksinventering med förteckning över produkter och mängder."},
    {"11:O:1", "Blixt", "Energiklass (Obligatorisk)",
     "Byggnaden ska ha en giltig energideklaration, och dess energiprestanda ska motsvara minst energiklass "
     "E.",
     "Giltig energideklaration från Boverkets register."},
    {"11:V:1", "Planta", "Förnybar energi",
     "Minst hälften av den energi som byggnaden köper ska komma från förnybara källor eller ersättas av egen "
     "produktion av förnybar el.",
     "Avtal om förnybar energi eller mätdata från den egna produktionen."},
    {"11:V:2e", "Stapeldiagram", "Energiklass (Valfri)",
     "1 p: Byggnaden har energiklass D. 2 p: Energiklass C. 3 p: Energiklass B. 4 p: Energiklass A. 5 p: "
     "Energiprestandan ligger minst 25 % under gränsen för energiklass A.",
     "Giltig energideklaration som visar energiklass och energiprestanda."},
    {"11:V:3", "Pokal", "Topp 30 %",
     "Byggnadens energiprestanda ska tillhöra de 30 % bästa bland jämförbara byggnader i samma kategori.",
     "Jämförelse mot statistik för byggnadskategorin med angiven källa."},
    {"11:V:4", "Guldmedalj", "Topp 15 %",
     "Byggnadens energiprestanda ska tillhöra de 15 % bästa bland jämförbara byggnader i samma kategori.",
     "Jämförelse mot aktuell statistik för byggnadskategorin med angiven källa."},
    {"11:V:5", "Glödlampa", "Smart design och innovativa tekniklösningar för ökad resurseffektivitet",
     "En innovativ teknisk lösning eller smart utformning som påtagligt minskar byggnadens resursanvändning "
     "ska vara införd och utvärderad.",
     "Beskrivning av lösningen och beräknad eller uppmätt besparing."},
    {"12:O:1", "Linjal", "Energi- och vattenmätare",
     "Byggnaden ska ha mätare för köpt energi och vatten, och mätarna ska läsas av minst en gång per månad.",
     "Mätarförteckning och exempel på månadsavläsningar."},
    {"12:V:1", "Elkontakt", "Undermätning av fastighetsel och/eller verksamhetsel",
     "Fastighetsel och verksamhetsel ska mätas var för sig så att förbrukningen kan följas upp separat.",
     "Mätarförteckning med undermätare och enlinjeschema."},
    {"12:V:2b", "Blixt", "Uppföljning av fastighetsel",
     "1 p: Fastighetselen följs upp varje månad mot föregående år. 2 p: Avvikelser utreds och åtgärderna "
     "dokumenteras.",
     "Månadsrapporter och logg över utredda avvikelser."},
    {"12:V:3b", "Eldslåga", "Uppföljning av uppvärmning",
     "1 p: Energin för uppvärmning följs upp varje månad och normalårskorrigeras. 2 p: Avvikelser utreds och "
     "åtgärderna dokumenteras.",
     "Månadsrapporter med normalårskorrigering och avvikelselogg."},
    {"12:V:4b", "Vattendroppe", "Uppföljning av vattenanvändning",
     "1 p: Vattenanvändningen följs upp varje månad mot föregående år. 2 p: Avvikelser som kan tyda på "
     "läckage utreds och åtgärdas.",
     "Månadsrapporter över vattenanvändningen och avvikelselogg."},
    {"13:V:1", "Cykel", "Cykelreparationer",
     "Brukarna ska ha tillgång till en plats med pump och verktyg för enklare reparationer av cyklar.",
     "Fotografier av cykelverkstaden och förteckning över verktygen."},
    {"13:V:2b", "Batteri", "Laddpunkter elfordon",
     "1 p: Laddpunkter för elfordon finns vid minst 10 % av parkeringsplatserna. 2 p: Laddpunkter finns vid "
     "minst 25 % av platserna.",
     "Förteckning över laddpunkter och parkeringsplatser."},
    {"13:V:3", "Bil", "Fordonspool",
     "Brukarna ska erbjudas tillgång till en bilpool eller cykelpool i anslutning till byggnaden.",
     "Avtal med poolens leverantör och uppgift om antalet fordon."},
    {"14:V:1b", "Växt", "Grönytefaktor",
     "1 p: Beräknad grönytefaktor för tomten uppgår till lägst 0,20. 2 p: Lägst 0,35.",
     "Beräkning av grönytefaktorn med situationsplan."},
    {"14:V:2b", "Byggkran", "Andel hårdgjord yta",
     "1 p: Högst 60 % av tomtens markyta är hårdgjord. 2 p: Högst 40 % av markytan är hårdgjord.",
     "Situationsplan med beräknade ytor för hårdgjord och genomsläpplig mark."},
    {"14:V:3", "Stol", "Utomhusvistelse",
     "Det ska finnas en inbjudande plats för utomhusvistelse med sittplatser, skugga och väderskydd för "
     "brukarna.",
     "Fotografier och situationsplan som visar platsen."},
    {"14:V:4", "Löpande person", "Hälsofrämjande plats",
     "En utomhusplats för lek, motion eller rekreation ska finnas och skötas så att den är säker och "
     "inbjudande.",
     "Fotografier av platsen och protokoll från säkerhetsbesiktningen."},
    {"14:V:5", "Klassisk byggnad", "Kulturmiljö",
     "Byggnadens kulturhistoriska värden ska vara kända och tas till vara vid underhåll och förändringar.",
     "Kulturmiljöinventering eller annat antikvariskt underlag."},
    {"15:V:1", "Träd", "Skötsel av utomhusmiljö",
     "Utomhusmiljön ska skötas enligt en skötselplan som gynnar växt- och djurliv och undviker kemiska "
     "bekämpningsmedel.",
     "Skötselplan och avtal med markentreprenören."},
    {"15:V:2", "Mikroskop", "Ekologisk analys",
     "En ekologisk analys av tomtens naturvärden ska göras av en sakkunnig och ligga till grund för "
     "skötseln.",
     "Rapport från den ekologiska analysen med karta över naturvärdena."},
    {"15:V:3b", "Fjäril", "Biologisk mångfald",
     "1 p: Minst två åtgärder som gynnar biologisk mångfald finns, till exempel insektshotell eller ängsyta. "
     "2 p: Minst fyra sådana åtgärder finns och följs upp årligen.",
     "Fotografier av åtgärderna och anteckningar från uppföljningen."},
    {"15:V:4", "Regnmoln", "Fördröjning av dagvatten",
     "Dagvatten från tak och hårdgjorda ytor ska fördröjas lokalt, till exempel i regnbäddar, svackdiken "
     "eller "
     "magasin.",
     "Situationsplan som visar dagvattenlösningarna samt fotografier."},
    {"15:V:5", "Cirkulära pilar", "Cirkulär vattenanvändning",
     "Regnvatten eller renat gråvatten ska samlas upp och användas, till exempel för bevattning eller "
     "toalettspolning.",
     "Beskrivning av systemet och fotografier av uppsamlingen."},
    {"15:V:6", "Grodd", "Gröna tak och gröna väggar",
     "Byggnaden ska ha gröna tak eller gröna väggar som sköts så att växtligheten hålls levande.",
     "Fotografier och skötselavtal för de gröna ytorna."},
    {"15:V:7", "Barrträd", "Grönområde",
     "Brukarna ska ha tillgång till ett grönområde inom eller nära tomten, och grönområdet ska hållas i gott "
     "skick.",
     "Karta som visar grönområdet samt fotografier."},
}};

// Ties one interval to the short ids that share it, so that an interval used by many criteria is
// written once. Moving a criterion to another interval means moving its id from one group to
// another.
struct IntervalGroup {
    // Filled by position in the groups below: scope, a flag, then a number. The flag is false
    // exactly in the two groups whose number is 3650 and true in the others.
    MbIdControlInterval interval;
    // An initializer_list does not own its elements; it only refers to an array behind it. That
    // works because the lists are written directly inside the static groups, which gives the
    // arrays the same lifetime. A group built as a local variable and then copied in would be left
    // pointing at an array that is gone.
    std::initializer_list<std::string_view> ids;
};

// Short names for the two scopes, so that the group table below stays readable. Being in the
// unnamed namespace, they are not visible to other source files.
constexpr MbIdScope company = MbIdScope::company;
constexpr MbIdScope property = MbIdScope::property;

// Each of the 90 row ids appears in exactly one group, so each criterion currently gets an
// interval. Nothing enforces this when the code is compiled: a new row needs its id added here
// too, spelled the same including any trailing letter. Groups run by scope and then by rising
// number, but that is for reading only, since the lookup gives the same answer in any order while
// ids stay unique.
const std::array<IntervalGroup, 12>& intervalGroups() {
    static const std::array<IntervalGroup, 12> groups{{
        {{company, true, 182}, {"03:V:4"}},
        {{company, true, 365}, {"10:O:2"}},
        {{company, false, 3650},
         {"01:O:1", "02:V:2", "07:V:1", "08:V:3", "10:V:1", "10:V:3", "10:V:4b", "10:V:5"}},
        {{property, true, 7}, {"02:V:5", "04:V:1c", "13:V:3"}},
        {{property, true, 30},
         {"02:V:4", "03:V:2b", "04:O:1", "04:V:3", "04:V:7", "05:V:4", "05:V:6c", "06:O:1", "07:O:2",
          "07:V:3b", "09:V:1", "12:V:2b", "12:V:3b", "12:V:4b", "13:V:2b", "15:V:1", "15:V:5", "15:V:7"}},
        {{property, true, 91},
         {"03:O:1", "05:V:3", "05:V:5", "06:V:6", "07:O:1", "09:V:5", "13:V:1", "14:V:4", "15:V:6"}},
        {{property, true, 182}, {"06:V:3b", "09:O:1", "14:V:3", "15:V:4"}},
        {{property, true, 365},
         {"01:V:1", "01:V:2", "02:V:1", "04:V:4", "04:V:5", "04:V:6", "06:O:2", "06:V:1", "06:V:2", "06:V:4b",
          "08:V:2", "09:V:3", "11:O:1", "11:V:1", "11:V:2e", "11:V:3", "11:V:4", "15:V:3b"}},
        {{property, true, 730}, {"08:O:2"}},
        {{property, true, 1095}, {"05:O:1", "06:V:7"}},
        {{property, true, 1825}, {"08:O:1", "08:V:1", "15:V:2"}},
        {{property, false, 3650},
         {"02:V:3", "03:V:1", "03:V:3c", "04:V:2",  "05:V:1",  "05:V:2c", "06:V:5", "07:V:2",
          "07:V:4", "07:V:5", "07:V:6",  "09:V:2b", "09:V:4",  "09:V:6",  "10:O:1", "10:V:2",
          "11:V:5", "12:O:1", "12:V:1",  "14:V:1b", "14:V:2b", "14:V:5"}},
    }};
    return groups;
}

// Passes the length explicitly because a string_view need not end in a null character. The const
// char* fields skip this helper and go straight to QString::fromUtf8, which finds their end by the
// terminator.
QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Turns a table id into the one the rest of the program sees: "03:V:4" becomes "MBiD:2.0:03:V:4".
// The interval map's keys and the criteria's ids both come from here, which is why a criterion's
// id can be used to look up its interval.
QString fullId(std::string_view shortId) {
    return QStringLiteral("MBiD:2.0:") + text(shortId);
}

// Searches the groups from first to last and returns a copy of the first match's interval. The
// comparison covers the whole short id, so "03:V:2" would not find "03:V:2b". If an id were listed
// twice, the earlier group would win without notice. The linear search is acceptable because it
// runs only while the interval map is being built, once per row.
std::optional<MbIdControlInterval> intervalOf(std::string_view shortId) {
    for (const IntervalGroup& group : intervalGroups())
        if (std::find(group.ids.begin(), group.ids.end(), shortId) != group.ids.end())
            return group.interval;
    // An id in no group is not an error. The row is then left out of the interval map, and its
    // criterion still appears in the list but with an empty controlInterval.
    return std::nullopt;
}

// Precondition: the id starts with a number found in the indicator table. The search result is
// dereferenced directly, so a row with a new prefix, say "16", may only be added together with its
// indicator. The returned reference points into the constant table and stays valid for the whole
// run.
const Indicator& indicatorOf(std::string_view shortId) {
    // For "07:V:3b" this is "07", which leads to "Fukt och vatten" in the area "Inomhusmiljö".
    const std::string_view number = shortId.substr(0, 2);
    return *std::find_if(indicators.begin(), indicators.end(),
                         [&](const Indicator& indicator) { return indicator.number == number; });
}

} // namespace

// Keeps two views of the same entries: m_keys for the order and m_values for lookup by id. With
// duplicates, an id keeps the place where it was first seen but gets the interval that came last.
// Entries A=7, B=30, A=91 give the keys A, B and the value 91 for A. An empty list gives an empty
// map.
MbIdControlIntervalMap::MbIdControlIntervalMap(QList<std::pair<QString, MbIdControlInterval>> entries) {
    for (auto& [id, interval] : entries) {
        // Has to be tested before the insert below. Afterwards the id would always be present and
        // m_keys would never be filled.
        if (!m_values.contains(id))
            m_keys.append(id);
        // Runs for repeated ids as well and replaces the stored interval, which is what makes the
        // last entry win.
        m_values.insert(id, interval);
    }
}

// Expects the full id with its prefix, because that is how mbidControlIntervals stores the keys;
// "03:V:4" alone finds nothing. An unknown id gives an empty optional rather than a default
// interval, so callers can tell "no interval" from a real one.
std::optional<MbIdControlInterval> MbIdControlIntervalMap::value(const QString& criterionId) const {
    const auto found = m_values.constFind(criterionId);
    // The interval is copied into the optional, so the result does not depend on the map after the
    // call.
    return found == m_values.cend() ? std::nullopt : std::optional(*found);
}

// The map under full ids, in the order of the rows and not of the interval groups: its first key
// is "MBiD:2.0:01:O:1", although the first group lists "03:V:4". Callers share one instance
// through the reference.
const MbIdControlIntervalMap& mbidControlIntervals() {
    // Initialised by a lambda that is called at once, so the map can be filled step by step and
    // still be const. The language guarantees that this happens on the first call only, and that
    // other threads arriving meanwhile wait for it to finish.
    static const MbIdControlIntervalMap intervals = [] {
        QList<std::pair<QString, MbIdControlInterval>> entries;
        // Goes through the rows instead of the groups. That gives the keys catalogue order, and an
        // id that stands in a group but matches no row never reaches the map.
        for (const Row& row : rows)
            if (const auto interval = intervalOf(row.id))
                entries.append({fullId(row.id), *interval});
        // The constructor takes its list by value, so moving hands over the entries without
        // copying them; the local list is not used afterwards.
        return MbIdControlIntervalMap(std::move(entries));
    }();
    return intervals;
}

// One criterion per row, in row order. As an example, "11:V:2e" becomes id "MBiD:2.0:11:V:2e",
// indicator "Energi", area "Klimatpåverkan", level "Valfri", kind 1, and the property interval
// with number 365. The first call does all the text conversion; later calls only return the
// reference.
const QList<MbIdCriterion>& mbidCriteria() {
    static const QList<MbIdCriterion> criteria = [] {
        // The first call here also builds the interval map if nobody has asked for it yet. The
        // dependency must stay one-way: if mbidControlIntervals ever called mbidCriteria, a static
        // would be entered again during its own initialisation, which is undefined behaviour.
        const MbIdControlIntervalMap& intervals = mbidControlIntervals();
        QList<MbIdCriterion> list;
        // The final size is known, so the list allocates once instead of growing while the rows
        // are appended.
        list.reserve(qsizetype(rows.size()));
        for (const Row& row : rows) {
            const Indicator& indicator = indicatorOf(row.id);
            // Character 3 follows the two digits and the colon: "06:O:2" gives "O" and "06:V:2"
            // gives "V". Only "O" is tested, so any other letter would count as voluntary. The
            // position relies on two-digit indicator numbers.
            const bool obligatory = row.id.substr(3, 1) == "O";
            // Kept in a variable because it is needed twice below, as the criterion's own id and
            // as the key for its interval.
            const QString id = fullId(row.id);
            // Designated initialisers must follow the order in which the struct declares its
            // members, so a new field has to be placed accordingly. Level and kind both come from
            // the same flag and therefore always agree: "Obligatorisk" with 0, "Valfri" with 1.
            // The interval is read from the finished map and not from the groups, so the list and
            // mbidControlIntervals give the same answer for an id.
            list.append(
                MbIdCriterion{.id = id,
                              .symbol = QString::fromUtf8(row.symbol),
                              .indicator = QString::fromUtf8(indicator.name),
                              .area = QString::fromUtf8(indicator.area),
                              .title = QString::fromUtf8(row.title),
                              .level = obligatory ? QStringLiteral("Obligatorisk") : QStringLiteral("Valfri"),
                              .kind = obligatory ? 0 : 1,
                              .requirement = QString::fromUtf8(row.requirement),
                              .evidence = QString::fromUtf8(row.evidence),
                              .controlInterval = intervals.value(id)});
        }
        return list;
    }();
    return criteria;
}

} // namespace vemlok
