/*
 * Holds the built-in journal entry categories and the heading groups they are offered under, and
 * hands out reduced views of both. Hand-written rows of C strings and the rows of mbidCriteria()
 * are turned into Qt values once, on first use, inside function-local statics. The info, group,
 * title and seed functions read those shared constant lists and copy out the members their results
 * need. Categories and groups are linked by id text alone, so an id changed in one table must be
 * changed in the other. No call order is required, because each list builds what it depends on.
 */
#include "shared/services/commit/commit_categories.h"

#include "shared/services/commit/category_icons.h"
#include "shared/services/commit/mbid_criteria.h"
#include "shared/services/compliance/mbid_criteria_index.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace vemlok {
namespace {

// A fixed category in source form, with raw UTF-8 literals that commitCategoryCatalogue converts
// to QString. It has no members for points, programme or company scope, so a fixed category keeps
// the CommitCategory defaults for those.
struct FixedCategory {
    // The link to the other tables: groupRows lists it, complianceIconFor picks the icon by it,
    // and a global quick command overrides the category whose id equals its key. Renaming it
    // breaks these links without a compile error.
    const char* id;
    const char* title;
    // A separate text that is not derived from the id: "buller" has "noise_complaint".
    const char* actionType;
    // The suggested notes of seven complaint rows repeat this number in words ("inom 14 dagar"),
    // so the two must be changed together. Radon is the exception, with 3650 days and no such
    // phrase.
    int intervalDays;
    // Without a value, warningDays() takes a quarter of the interval: 14 days give 4 and 365 give
    // 91. A value replaces that. "ovk" has 1095 days, for which a quarter would be 274, but warns
    // 180 days ahead.
    std::optional<int> explicitWarningDays;
    bool repeatable;
    // An initializer_list only points at its elements. It can be a member here because the rows
    // are brace-initialised directly in a static array, which gives the backing arrays the same
    // lifetime. A row built as a local variable and returned could be left pointing at dead
    // storage.
    std::initializer_list<const char*> tags;
    // Null rather than an empty text, so that the conversion can yield std::nullopt. Only "ovrigt"
    // uses it.
    const char* regulation; // none when null
    // Every row has a note. Unlike the regulation it is converted without a null test, so a null
    // would become a note that is present but empty, and builtInQuickCommandSeeds would then use
    // the title as the body.
    const char* suggestedNote;
};

// The first eight are the complaint categories: the only fixed ones that do not recur.
const std::array<FixedCategory, 36>& fixedCategories() {
    // The size in the type must follow the number of rows. More rows than that do not compile, but
    // fewer leave zeroed rows at the end, whose null id would become a category with an empty id.
    // Row order is catalogue order.
    static const std::array<FixedCategory, 36> categories{{
        {"buller",
         "Buller (klagomål)",
         "noise_complaint",
         14,
         std::nullopt,
         false,
         {"buller", "klagomal"},
         "Miljöbalken (1998:808) 2 kap. & 9 kap.; Förordning (1998:901) om egenkontroll; FoHMFS 2014:13; BBR "
         "(ljud).",
         "Klagomål på buller registrerat – dialog med klagande pågår och mätning/åtgärdsplan tas fram inom "
         "14 dagar."},
        {"elektromagnetiska_falt",
         "Elektromagnetiska fält (klagomål)",
         "emf_complaint",
         30,
         std::nullopt,
         false,
         {"emf", "klagomal"},
         "Miljöbalken (1998:808) 2 & 9 kap.; Förordning (1998:901); AFS 2016:3; Elsäkerhetslag (2016:732) "
         "och förordning (2017:218).",
         "EMF-klagomål utreds – källor identifierade, mätning/besiktning bokad och återkoppling planerad "
         "inom 30 dagar."},
        {"fukt_mikro",
         "Fukt & mikroorganismer (klagomål)",
         "moisture_complaint",
         14,
         std::nullopt,
         false,
         {"fukt", "klagomal"},
         "Miljöbalken (1998:808) 2 & 9 kap.; Förordning (1998:901); FoHMFS 2014:14; BBR (fuktsäkerhet).",
         "Misstänkt fukt/mögel är dokumenterat – besiktning beställd och åtgärdsplan delas med boende inom "
         "14 dagar."},
        {"radon",
         "Radon (klagomål & tillsyn)",
         "radon_followup",
         3650,
         365,
         false,
         {"radon", "klagomal"},
         "Miljöbalken (1998:808) 2 & 9 kap.; Strålskyddslag (2018:396); Strålskyddsförordning (2018:506); "
         "Förordning (1998:901).",
         "Radonärende uppdaterat – senaste mätning dokumenterad och åtgärd/mätomgång planeras enligt "
         "referensnivån 200 Bq/m³."},
        {"skadedjur",
         "Skadedjur & ohyra (klagomål)",
         "pest_complaint",
         30,
         std::nullopt,
         false,
         {"skadedjur", "klagomal"},
         "Miljöbalken (1998:808) 2 & 9 kap.; Förordning (1998:901); Jordabalken 12 kap.; Bostadsrättslagen 7 "
         "kap.",
         "Sanering eller åtgärd mot skadedjur beställd; uppföljning bokad inom 30 dagar och riskytor "
         "kontrolleras kvartalsvis."},
        {"lukt",
         "Störande lukt (klagomål)",
         "odor_complaint",
         14,
         std::nullopt,
         false,
         {"lukt", "klagomal"},
         "Miljöbalken (1998:808) 2 & 9 kap.; Förordning (1998:901); Folkhälsomyndighetens vägledning; BBR "
         "(ventilation/avlopp).",
         "Luktutredning pågår – orsaker spåras tillsammans med ventilation/VA och återkopplas inom 14 "
         "dagar."},
        {"temperatur_drag",
         "Temperatur & drag (klagomål)",
         "temperature_complaint",
         14,
         std::nullopt,
         false,
         {"klimat", "klagomal"},
         "Miljöbalken (1998:808) 2 & 9 kap.; Förordning (1998:901); HSLF-FS 2024:10; BBR (termiskt klimat).",
         "Inomhusklimatet utreds – mätpunkter loggas och styrkurvor justeras med återkoppling inom 14 "
         "dagar."},
        {"ventilation",
         "Ventilation (klagomål)",
         "ventilation_complaint",
         30,
         std::nullopt,
         false,
         {"ventilation", "klagomal"},
         "Miljöbalken (1998:808) 2 & 9 kap.; Förordning (1998:901); BBR (luftkvalitet); koppling till OVK "
         "enligt BFS 2011:16.",
         "Ventilationsklagomål hanteras – driftkontroll/justering beställd och uppföljning sker inom 30 "
         "dagar."},
        {"avfall",
         "Avfall",
         "waste",
         7,
         std::nullopt,
         true,
         {"avfall", "egenkontroll"},
         "Miljöbalken (1998:808) 2 & 15 kap.; Avfallsförordningen (2020:614); Förordning (1998:901).",
         "Avfallsrum, sortering och farligt avfall kontrollerat – avtal och skyltning följer rutinen."},
        {"brand_larm_sba",
         "Brand – automatlarm (SBA)",
         "fire_alarm_ops",
         30,
         std::nullopt,
         true,
         {"brand", "sba", "larm"},
         "Lag (2003:778) om skydd mot olyckor; Förordning (2003:789); SRVFS 2004:3; BBR brand- och "
         "utrymningslarm.",
         "Automatlarm provat enligt SBA – logg uppdaterad, felanmälan och utbildning verifierad."},
        {"brand_raddningsvag",
         "Brand – räddningsvägar (SBA)",
         "fire_escape_ops",
         30,
         std::nullopt,
         true,
         {"brand", "utrymning"},
         "Lag (2003:778) om skydd mot olyckor; SRVFS 2004:3; BBR & PBL krav på utrymningsvägar.",
         "Utrymningsvägar och skyltning kontrollerade – inga blockeringar, SBA-listor signerade."},
        {"brand_sprinkler_sba",
         "Brand – sprinkler (SBA)",
         "fire_sprinkler_ops",
         30,
         std::nullopt,
         true,
         {"brand", "sprinkler"},
         "Lag (2003:778) om skydd mot olyckor; SRVFS 2004:3; BBR & SBF 120 (sprinkler).",
         "Sprinkleranläggning kontrollerad – ventiler, tryck och driftjournal enligt SBA uppdaterade."},
        {"byggnad_tomt",
         "Byggnad & tomt (byggnadsdelar)",
         "property_safe",
         30,
         std::nullopt,
         true,
         {"byggnad", "egenkontroll"},
         "Plan- och bygglagen (2010:900); Plan- och byggförordningen (2011:338); BBR; Miljöbalken; "
         "Förordning (1998:901).",
         "Byggnad och närmiljö rondats – fasader, tak, entréer och snörisker dokumenterade."},
        {"byggnad_tomt2",
         "Byggnad & tomt (yttermiljö)",
         "property_ground",
         30,
         std::nullopt,
         true,
         {"byggnad", "gård"},
         "Plan- och bygglagen; BBR; Miljöbalken; Förordning (1998:901) – fokus på lekplatser, parkeringar "
         "och gård.",
         "Gård, lekytor och yttre miljö ronderade – lekutrustning och belysning uppfyller säkerhetskrav."},
        {"elanlaggning",
         "Elanläggning – löpande kontroll",
         "electrical_ops",
         365,
         std::nullopt,
         true,
         {"el", "egenkontroll"},
         "Elsäkerhetslag (2016:732); Elsäkerhetsförordning (2017:218); ELSÄK-FS 2022:3; Arbetsmiljölagen.",
         "Fortlöpande tillsyn av elanläggning genomförd – feljournal och instruktioner uppdaterade."},
        {"energi",
         "Energiförbrukning & uppföljning",
         "energy_followup",
         30,
         std::nullopt,
         true,
         {"energi", "egenkontroll"},
         "Miljöbalken (1998:808) 2 kap.; Lag (2014:266) om energikartläggning; PBL/BBR energikrav.",
         "Energiuppföljning genomförd – statistik analyserad och åtgärdslista uppdaterad."},
        {"kemikalier",
         "Kemiska, brandfarliga & explosiva produkter",
         "chemical_ops",
         365,
         std::nullopt,
         true,
         {"kemikalier", "egenkontroll"},
         "Miljöbalken (1998:808) 2 & 14 kap.; Förordning (2008:245); KIFS 2017:7; CLP; LBE (2010:1011); AFS "
         "2011:19.",
         "Kemikalieförteckning, SDS och brandfarliga förråd genomgångna – skyltning och utbildning "
         "verifierad."},
        {"legionella",
         "Legionella – egenkontroll",
         "legionella_ops",
         180,
         std::nullopt,
         true,
         {"legionella", "egenkontroll"},
         "Miljöbalken (1998:808) 2 & 9 kap.; BBR tappvatten; HSLF-FS 2024:33; Arbetsmiljölagen.",
         "Temperaturkontroller och spolrutiner för legionella utförda och loggade."},
        {"riskinventering",
         "Riskinventering",
         "risk_review",
         365,
         std::nullopt,
         true,
         {"risk", "egenkontroll"},
         "Miljöbalken (1998:808) 2 kap. & 26 kap. 19 §; Förordning (1998:901); Arbetsmiljölagen 3 kap.; AFS "
         "2023:10 & SAM.",
         "Samlad riskinventering utförd – miljö, brand och arbetsmiljö risker uppdaterade i planen."},
        {"sba",
         "Systematiskt brandskyddsarbete (SBA)",
         "sba_program",
         365,
         std::nullopt,
         true,
         {"brand", "sba"},
         "Lag (2003:778) om skydd mot olyckor; Förordning (2003:789); SRVFS 2004:3; BBR.",
         "Årlig SBA-genomgång – organisation, utbildning, rutiner och handlingsplan uppdaterade."},
        {"tryckkarl",
         "Tryckkärl, pannor & VV – underhåll",
         "pressure_ops",
         30,
         std::nullopt,
         true,
         {"tryckkarl", "egenkontroll"},
         "AFS 2017:3 / 2023:11 om trycksatta anordningar; Arbetsmiljölagen.",
         "Driftronder för tryckkärl/pannor utförda – driftinstruktioner och journal uppdaterade."},
        {"brand_larm_besiktning",
         "Brand – automatlarm besiktning",
         "fire_alarm_inspection",
         365,
         std::nullopt,
         true,
         {"brand", "besiktning"},
         "Lag (2003:778) om skydd mot olyckor; BBR; SBF 110 – besiktning av automatlarm.",
         "Ackrediterad besiktning av automatlarm bokad/genomförd och protokoll säkrat."},
        {"brand_sprinkler_besiktning",
         "Brand – sprinkler besiktning",
         "fire_sprinkler_inspection",
         365,
         std::nullopt,
         true,
         {"brand", "sprinkler", "besiktning"},
         "Lag (2003:778) om skydd mot olyckor; BBR; SBF 120 och avtalade krav.",
         "Årlig sprinklerbesiktning planerad eller klar – åtgärdspunkter registrerade."},
        {"brand_sotning",
         "Brand – sotning och brandskyddskontroll",
         "fire_sotning",
         365,
         std::nullopt,
         true,
         {"brand", "sotning"},
         "Lag (2003:778) om skydd mot olyckor; Förordning (2003:789); kommunala sotningsfrister.",
         "Sotning/brandskyddskontroll schemalagd enligt kommunens frister – datum och entreprenör "
         "dokumenterade."},
        {"cisterner",
         "Cisterner – kontroll/besiktning",
         "cistern_inspection",
         2190,
         180,
         true,
         {"cistern", "besiktning"},
         "Miljöbalken (1998:808); Naturvårdsverkets föreskrifter om cisterner; LBE (2010:1011).",
         "Cisternkontroll planerad enligt protokoll – nästa besiktning ligger i kalendern med förvarning 6 "
         "månader innan."},
        {"elanlaggning_besiktning",
         "Elanläggning – noggrann kontroll",
         "electrical_inspection",
         1095,
         180,
         true,
         {"el", "besiktning"},
         "Elsäkerhetslag (2016:732); Elsäkerhetsförordning (2017:218); ELSÄK-FS 2022:3 – "
         "revisionsbesiktning.",
         "Periodisk elbesiktning/riskgenomgång beställd; protokoll och åtgärder spåras."},
        {"energideklaration",
         "Energideklaration",
         "energy_certificate",
         3650,
         365,
         true,
         {"energi", "besiktning"},
         "Lag (2006:985) om energideklaration för byggnader – giltighet 10 år.",
         "Energideklaration uppdateras – certifierad energiexpert bokad minst ett år före giltighetens "
         "slut."},
        {"hiss_motorport",
         "Motordrivna portar & grindar",
         "door_inspection",
         365,
         std::nullopt,
         true,
         {"hiss", "port"},
         "Plan- och bygglagen (2010:900); BFS 2011:12 (H 12); Arbetsmiljölagen.",
         "Besiktning/service av motordrivna portar planerad eller utförd enligt H 12 och protokoll."},
        {"hiss_rulltrappa",
         "Rulltrappor & rullramper",
         "escalator_inspection",
         365,
         std::nullopt,
         true,
         {"hiss", "rulltrappa"},
         "Plan- och bygglagen; BFS 2011:12 (H 12); Arbetsmiljölagen.",
         "Årlig besiktning av rulltrappor bokad – status och åtgärder dokumenterade."},
        {"hiss_varu",
         "Varu-, sop- & plattformshissar",
         "goods_lift_inspection",
         365,
         std::nullopt,
         true,
         {"hiss", "besiktning"},
         "Plan- och bygglagen; BFS 2011:12 (H 12); Arbetsmiljölagen – särskilda hissar.",
         "Besiktning/service för varu- och plattformshissar planerad enligt protokoll."},
        {"hiss_ovrigt",
         "Övriga hissar",
         "lift_inspection",
         365,
         std::nullopt,
         true,
         {"hiss", "besiktning"},
         "Plan- och bygglagen; BFS 2011:12 (H 12); Arbetsmiljölagen – generella hissar.",
         "Samtliga hissar följer årsbesiktning – protokoll arkiverat och avvikelser åtgärdas."},
        {"kyla_fgaser",
         "Köldmedia (F-gaser)",
         "fgas_compliance",
         365,
         std::nullopt,
         true,
         {"fgas", "besiktning"},
         "EU-förordning (EU) 2024/573; Förordning (2016:1128); Miljöbalken (1998:808).",
         "Loggbok och läckagekontroller för köldmedia uppdaterade enligt mängd och intervallkrav."},
        {"pcb",
         "PCB",
         "pcb_followup",
         1825,
         std::nullopt,
         true,
         {"pcb", "besiktning"},
         "Förordning (2007:19) om PCB; Miljöbalken (1998:808).",
         "PCB-objekt följs upp – dokumentation och eventuella restmaterial kontrolleras vart femte år."},
        {"tryckkarl_besiktning",
         "Tryckkärl & pannor – besiktning",
         "pressure_inspection",
         365,
         180,
         true,
         {"tryckkarl", "besiktning"},
         "AFS 2023:11 (trycksatta anordningar); Arbetsmiljölagen.",
         "Ackrediterad besiktning av tryckkärl/pannor planerad – påminnelse 6 månader före nästa frist."},
        {"ovk",
         "Ventilation – OVK",
         "ovk_inspection",
         1095,
         180,
         true,
         {"ovk", "ventilation", "besiktning"},
         "BFS 2011:16 om funktionskontroll av ventilationssystem (OVK); PBL/PBF.",
         "OVK för byggnaden planerad – certifierad kontrollant bokad och påminnelse 6 månader före frist."},
        {"ovrigt",
         "Övrigt",
         "other",
         180,
         std::nullopt,
         true,
         {"misc"},
         nullptr,
         "Övrig åtgärd registrerad för uppföljning."},
    }};
    return categories;
}

// A heading in source form. Nothing checks its ids against fixedCategories: a misspelt one
// compiles and is passed on unchanged.
struct GroupRow {
    // Also the key by which entryFormCategories merges quick commands into a built-in group,
    // ignoring case. Renaming a heading detaches the quick commands filed under the old name,
    // which then get a group of their own.
    const char* title;
    const char* description;
    // Only emptiness is tested, so a second row without ids would list the criteria as well.
    std::initializer_list<const char*> categoryIds; // empty for the Miljöbyggnad criteria
};

// The rows with ids name each fixed category exactly once: 8 + 13 + 14 + 1 = 36. A new fixed
// category needs a place in one of them too, or it is in the catalogue while no built-in heading
// lists it.
const std::array<GroupRow, 5>& groupRows() {
    static const std::array<GroupRow, 5> groups{{
        {"Vid klagomål",
         "Snabbknappar när boende eller verksamhet anmäler problem.",
         {"buller", "elektromagnetiska_falt", "fukt_mikro", "radon", "skadedjur", "lukt", "temperatur_drag",
          "ventilation"}},
        {"Egenkontroll",
         "Planerade ronder och interna kontroller enligt egenkontrollprogrammet.",
         {"avfall", "brand_larm_sba", "brand_raddningsvag", "brand_sprinkler_sba", "byggnad_tomt",
          "byggnad_tomt2", "elanlaggning", "energi", "kemikalier", "legionella", "riskinventering", "sba",
          "tryckkarl"}},
        {"Extern kompetens / myndighet",
         "Besiktningar, certifierade kontroller och andra externa specialistuppdrag.",
         {"brand_larm_besiktning", "brand_sprinkler_besiktning", "brand_sotning", "cisterner",
          "elanlaggning_besiktning", "energideklaration", "hiss_motorport", "hiss_rulltrappa", "hiss_varu",
          "hiss_ovrigt", "kyla_fgaser", "pcb", "tryckkarl_besiktning", "ovk"}},
        {"MiljöByggnad",
         "Poängsatta kriterier. Registreras i Zezavovazar och räknas en gång per byggnad.",
         {}},
        {"Övrigt", "Används när ingen annan kategori passar.", {"ovrigt"}},
    }};
    return groups;
}

// Keeps order and repeats. Some literals hold Swedish letters, such as "gård", so they must be
// decoded as UTF-8.
QStringList textsOf(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Dividing by 4.0 keeps the fraction that integer division would drop, and lround takes halves
// away from zero: 30 gives 7.5 and so 8, 14 gives 3.5 and so 4. An interval of 1 day gives 0,
// which both callers raise to 1.
int quarterOf(int days) {
    return int(std::lround(days / 4.0));
}

// The highest point level named in a scored criterion's requirement ("1 p: ... 3 p: ..."), 1 when it
// names none, 0 for an obligatory criterion.
int mbidMaxPoints(const MbIdCriterion& criterion) {
    // The requirement of an obligatory criterion is not searched at all. mbCategory turns the 0
    // into an absent maximum.
    if (criterion.kind < 1)
        return 0;
    // The lookbehind keeps the last digit of a longer number from counting, so "12 p:" does not
    // match at either digit. Spaces around the "p" and a capital "P" are accepted. Being static,
    // the pattern is built once for all criteria.
    static const QRegularExpression level(QStringLiteral("(?<!\\d)([1-9])\\s*p\\s*:"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Starting at 1 gives a scored criterion a maximum of one point when its text names no level.
    int highest = 1;
    // Levels may come in any order. The captured group is a single digit from 1 to 9, so toInt
    // cannot fail. For "1 p: ... 3 p: ..." the value starts at 1, stays 1 and ends at 3.
    for (const QRegularExpressionMatch& match : level.globalMatch(criterion.requirement))
        highest = std::max(highest, match.captured(1).toInt());
    return highest;
}

// Maps a criterion to the same type as the fixed rows, so that both can share one catalogue. The
// interval facts decide cycle, recurrence and scope, and the criterion's own texts supply the id,
// title and tags.
CommitCategory mbCategory(const MbIdCriterion& criterion) {
    // Worked out once and used for both the interval and the suggested note, so the two rest on
    // the same facts.
    const MbidCriterionFacts facts = mbidCriterionFacts(criterion);
    const auto& interval = facts.interval;
    // The interval may be absent. The criterion then counts as a property matter, gets a cycle of
    // 3650 days, or ten years, and recurs.
    const bool companyWide = interval && interval->companyScope;
    const int intervalDays = interval ? interval->cycleDays : 3650;
    QStringList tags{QStringLiteral("miljobyggnad")};
    // A blank area or indicator adds no tag, so no prefix is left without a value. Otherwise the
    // value is trimmed and put in lower case: " Energi " gives "mb_area:energi". Spaces inside the
    // value stay, since sanitizeTag is not applied here.
    if (!criterion.area.trimmed().isEmpty())
        tags.append(QStringLiteral("mb_area:") + criterion.area.trimmed().toLower());
    if (!criterion.indicator.trimmed().isEmpty())
        tags.append(QStringLiteral("mb_indikator:") + criterion.indicator.trimmed().toLower());
    // Exactly one scope tag is added, from the same flag as the companyScope member, so the two
    // agree.
    tags.append(companyWide ? QStringLiteral("mb_scope:company") : QStringLiteral("mb_scope:property"));
    const int maxPoints = mbidMaxPoints(criterion);
    // The lead is set explicitly, as a quarter of the cycle held within 1 to 30 days: 60 days give
    // 15, while 3650 give 913, cut to 30. A kind of 1 or more is itself the number of points.
    // applyGlobalTemplateOverrides compares programId with "miljobyggnad" to keep a criterion's
    // note, so the text must stay the same in both places.
    return CommitCategory{
        .id = criterion.id,
        .title = criterion.title,
        .actionType = QStringLiteral("miljobyggnad"),
        .icon = mbIconForSymbol(criterion.symbol),
        .regulation = QStringLiteral("Miljöbyggnad iDrift 2.0"),
        .suggestedNote = mbidSuggestedNote(facts),
        .tags = tags,
        .intervalDays = intervalDays,
        .explicitWarningDays = std::clamp(quarterOf(intervalDays), 1, 30),
        .repeatable = interval ? interval->repeatable : true,
        .requiresRegelcenter = true,
        .companyScope = companyWide,
        .points = criterion.kind >= 1 ? std::optional(criterion.kind) : std::nullopt,
        .maxPoints = maxPoints >= 1 ? std::optional(maxPoints) : std::nullopt,
        .programId = QStringLiteral("miljobyggnad"),
        .criterionId = criterion.id,
    };
}

// Takes the ids straight from mbidCriteria(), as the catalogue does. The group and the catalogue
// therefore list the same criteria in the same order, and neither has to be built before the
// other.
const QStringList& mbCategoryIds() {
    static const QStringList ids = [] {
        QStringList list;
        for (const MbIdCriterion& criterion : mbidCriteria())
            list.append(criterion.id);
        return list;
    }();
    return ids;
}

} // namespace

// An explicit lead passes through the same limits as a derived one: 60 days on a 30-day interval
// come out as 30, and a lead of 0 as 1. An interval of 7 days without a lead gives 1.75, rounded
// to 2.
int CommitCategory::warningDays() const {
    const int days = explicitWarningDays.value_or(quarterOf(intervalDays));
    // Two separate tests rather than std::clamp(days, 1, intervalDays), whose behaviour is
    // undefined when the interval is below 1 and the bounds cross.
    return days < 1 ? 1 : std::min(days, intervalDays);
}

// Fixed rows come before the criteria. categoryById returns the first match, so a fixed category
// would win over a criterion that had the same id.
const QList<CommitCategory>& commitCategoryCatalogue() {
    // The lambda runs once, at the first call, and other threads calling at that moment wait for
    // it to finish. Callers get a reference to the one list, which stays valid until static
    // objects are destroyed at exit.
    static const QList<CommitCategory> catalogue = [] {
        QList<CommitCategory> list;
        for (const FixedCategory& fixed : fixedCategories()) {
            const QString id = QString::fromUtf8(fixed.id);
            // Members not named here keep their defaults, so a fixed category has no points or
            // programme and does not force an entry into the compliance centre. Designated
            // initialisers must follow the order of the declaration, which matters when a member
            // is added.
            list.append(CommitCategory{
                .id = id,
                .title = QString::fromUtf8(fixed.title),
                .actionType = QString::fromUtf8(fixed.actionType),
                .icon = complianceIconFor(id),
                .regulation =
                    fixed.regulation ? std::optional(QString::fromUtf8(fixed.regulation)) : std::nullopt,
                .suggestedNote = QString::fromUtf8(fixed.suggestedNote),
                .tags = textsOf(fixed.tags),
                .intervalDays = fixed.intervalDays,
                .explicitWarningDays = fixed.explicitWarningDays,
                .repeatable = fixed.repeatable,
            });
        }
        for (const MbIdCriterion& criterion : mbidCriteria())
            list.append(mbCategory(criterion));
        return list;
    }();
    return catalogue;
}

// Fills the row without ids with the criterion ids when the list is built, so a change in the
// criteria needs no change in groupRows. The list is shared and constant; a caller that wants to
// merge into it has to copy it first, as entryFormCategories does.
const QList<CategoryGroup>& builtInCategoryGroupCatalogue() {
    static const QList<CategoryGroup> groups = [] {
        QList<CategoryGroup> list;
        for (const GroupRow& row : groupRows())
            list.append(CategoryGroup{.title = QString::fromUtf8(row.title),
                                      .description = QString::fromUtf8(row.description),
                                      .categoryIds = row.categoryIds.size() == 0 ? mbCategoryIds()
                                                                                 : textsOf(row.categoryIds)});
        return list;
    }();
    return groups;
}

// Passes on the lead as stored, without calling warningDays(): "buller" has no value here,
// although warningDays() gives 4 for it. Criteria do have one, since mbCategory sets it.
QList<CommitCategoryInfo> getBuiltInCommitCategories() {
    QList<CommitCategoryInfo> infos;
    for (const CommitCategory& category : commitCategoryCatalogue())
        infos.append(CommitCategoryInfo{.id = category.id,
                                        .title = category.title,
                                        .actionType = category.actionType,
                                        .regulation = category.regulation,
                                        .icon = category.icon,
                                        .intervalDays = category.intervalDays,
                                        .warningDays = category.explicitWarningDays,
                                        .repeatable = category.repeatable});
    return infos;
}

// Leaves out the descriptions and keeps the row order. The ids of the criteria are already filled
// in.
QList<CommitCategoryGroup> getBuiltInCategoryGroups() {
    QList<CommitCategoryGroup> groups;
    for (const CategoryGroup& group : builtInCategoryGroupCatalogue())
        groups.append(CommitCategoryGroup{.title = group.title, .categoryIds = group.categoryIds});
    return groups;
}

// Titles in row order, not sorted. entryFormCategories adds the quick command headings and sorts
// the whole.
QStringList builtInCategoryGroupTitles() {
    QStringList titles;
    for (const CategoryGroup& group : builtInCategoryGroupCatalogue())
        titles.append(group.title);
    return titles;
}

// One seed per category, in catalogue order. The key is the category id, the same text by which
// applyGlobalTemplateOverrides looks up a template. Criteria get a body here too, although the
// override step keeps a criterion's own note whatever the template says.
QList<BuiltInQuickCommandSeed> builtInQuickCommandSeeds() {
    QList<BuiltInQuickCommandSeed> seeds;
    for (const CommitCategory& category : commitCategoryCatalogue()) {
        // A missing note is replaced by the title at once. A note of blanks gets past value_or,
        // turns empty when trimmed, and is replaced by the title in the next statement.
        const QString body = category.suggestedNote.value_or(category.title).trimmed();
        seeds.append(BuiltInQuickCommandSeed{.key = category.id,
                                             .title = category.title,
                                             .body = body.isEmpty() ? category.title : body,
                                             .intervalDays = category.intervalDays,
                                             .warningDays = category.explicitWarningDays});
    }
    return seeds;
}

// Compares ids exactly, including case, in a linear search. The result is a copy, so it stays
// valid after the list is gone.
std::optional<CommitCategory> categoryById(const QList<CommitCategory>& categories,
                                           const std::optional<QString>& id) {
    // A missing id ends the search at once, while an empty one is compared like any other.
    if (!id)
        return std::nullopt;
    for (const CommitCategory& category : categories)
        if (category.id == *id)
            return category;
    return std::nullopt;
}

} // namespace vemlok
