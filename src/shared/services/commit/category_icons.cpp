/*
 * Turns two kinds of key, a compliance category id and a pictogram name, into the name of an icon
 * by a lookup in a constant table. The two lookups share no table and differ in strictness: a
 * category id is looked up exactly as given, while a pictogram name is first brought to the one
 * spelling its table is written in. A key that is not found is no error: a category gets the
 * fallback its caller passed, a pictogram a fixed icon. The tables do not change once built, so a
 * result depends on the arguments alone.
 */
#include "shared/services/commit/category_icons.h"

#include <QHash>
#include <QRegularExpression>

namespace vemlok {
namespace {

// A key here must equal the id that callers pass, character for character. Different ids may share
// an icon, as "sba" and "brand_larm_besiktning" do, so an icon name cannot be turned back into an
// id.
const QHash<QString, QString>& iconsByCategory() {
    // Built by the first call and kept until the program ends, which keeps the returned reference
    // valid. Entries are inserted in order, so if an id were listed twice, the later icon would
    // silently replace the earlier one.
    static const QHash<QString, QString> icons = {
        {QStringLiteral("avfall"), QStringLiteral("delete_outline")},
        {QStringLiteral("brand_tekniskt"), QStringLiteral("local_fire_department")},
        {QStringLiteral("brand_larm_sba"), QStringLiteral("sensors")},
        {QStringLiteral("brand_raddningsvag"), QStringLiteral("exit_to_app")},
        {QStringLiteral("brand_sprinkler_sba"), QStringLiteral("water")},
        {QStringLiteral("brand_larm_besiktning"), QStringLiteral("assignment_turned_in")},
        {QStringLiteral("brand_sprinkler_besiktning"), QStringLiteral("fact_check")},
        {QStringLiteral("brand_sotning"), QStringLiteral("fireplace")},
        {QStringLiteral("buller"), QStringLiteral("volume_up")},
        {QStringLiteral("byggnad_tomt"), QStringLiteral("apartment")},
        {QStringLiteral("byggnad_tomt2"), QStringLiteral("park")},
        {QStringLiteral("cisterner"), QStringLiteral("inventory")},
        {QStringLiteral("elanlaggning"), QStringLiteral("bolt")},
        {QStringLiteral("elanlaggning_besiktning"), QStringLiteral("engineering")},
        {QStringLiteral("elektromagnetiska_falt"), QStringLiteral("settings_input_antenna")},
        {QStringLiteral("energi"), QStringLiteral("lightbulb")},
        {QStringLiteral("energideklaration"), QStringLiteral("eco")},
        {QStringLiteral("fukt_mikro"), QStringLiteral("water_damage")},
        {QStringLiteral("hissar_motordrivna"), QStringLiteral("import_export")},
        {QStringLiteral("hiss_motorport"), QStringLiteral("door_sliding")},
        {QStringLiteral("hiss_rulltrappa"), QStringLiteral("escalator")},
        {QStringLiteral("hiss_varu"), QStringLiteral("local_shipping")},
        {QStringLiteral("hiss_ovrigt"), QStringLiteral("elevator")},
        {QStringLiteral("kemikalier"), QStringLiteral("science")},
        {QStringLiteral("kyla_fgaser"), QStringLiteral("ac_unit")},
        {QStringLiteral("legionella"), QStringLiteral("water_drop")},
        {QStringLiteral("miljobyggnad"), QStringLiteral("eco_outlined")},
        {QStringLiteral("riskinventering"), QStringLiteral("shield_outlined")},
        {QStringLiteral("pcb"), QStringLiteral("memory")},
        {QStringLiteral("radon"), QStringLiteral("analytics")},
        {QStringLiteral("skadedjur"), QStringLiteral("pest_control")},
        {QStringLiteral("lukt"), QStringLiteral("air")},
        {QStringLiteral("sba"), QStringLiteral("assignment_turned_in")},
        {QStringLiteral("temperatur_drag"), QStringLiteral("thermostat")},
        {QStringLiteral("tryckkarl"), QStringLiteral("settings")},
        {QStringLiteral("tryckkarl_besiktning"), QStringLiteral("speed")},
        {QStringLiteral("ventilation"), QStringLiteral("air_outlined")},
        {QStringLiteral("ovk"), QStringLiteral("checklist_rtl")},
        {QStringLiteral("ovrigt"), QStringLiteral("pending_actions")},
    };
    return icons;
}

// The keys must be written as normalizeMbSymbol leaves a name: lower case, with a and o for å, ä
// and ö, and one blank between words, as in "mutter och bult". A key added as "Snöflinga" would
// never be found, since the lookup asks for "snoflinga".
const QHash<QString, QString>& iconsBySymbol() {
    // The match is on the whole name, so related words need an entry each: "planta", "vaxt" and
    // "trad" all give "spa_outlined", but "stor planta" finds nothing.
    static const QHash<QString, QString> icons = {
        {QStringLiteral("mobiltelefon"), QStringLiteral("smartphone_outlined")},
        {QStringLiteral("pratbubbla"), QStringLiteral("chat_bubble_outline")},
        {QStringLiteral("datorskarm"), QStringLiteral("monitor_outlined")},
        {QStringLiteral("checklista"), QStringLiteral("checklist_outlined")},
        {QStringLiteral("bockmarkering"), QStringLiteral("check_circle_outline")},
        {QStringLiteral("kalender"), QStringLiteral("calendar_month_outlined")},
        {QStringLiteral("klocka"), QStringLiteral("schedule_outlined")},
        {QStringLiteral("termometer"), QStringLiteral("thermostat_outlined")},
        {QStringLiteral("vattendroppe"), QStringLiteral("water_drop_outlined")},
        {QStringLiteral("vattenkran"), QStringLiteral("plumbing_outlined")},
        {QStringLiteral("toalett"), QStringLiteral("wc_outlined")},
        {QStringLiteral("duschhuvud"), QStringLiteral("shower_outlined")},
        {QStringLiteral("badkar"), QStringLiteral("bathtub_outlined")},
        {QStringLiteral("badrum"), QStringLiteral("bathroom_outlined")},
        {QStringLiteral("fonster"), QStringLiteral("window_outlined")},
        {QStringLiteral("dorr"), QStringLiteral("door_front_door_outlined")},
        {QStringLiteral("elkontakt"), QStringLiteral("power_outlined")},
        {QStringLiteral("blixt"), QStringLiteral("flash_on_outlined")},
        {QStringLiteral("glodlampa"), QStringLiteral("lightbulb_outline")},
        {QStringLiteral("hogtalare"), QStringLiteral("volume_up_outlined")},
        {QStringLiteral("varningstriangel"), QStringLiteral("report_problem_outlined")},
        {QStringLiteral("varningslampa"), QStringLiteral("warning_amber_outlined")},
        {QStringLiteral("stoppknapp"), QStringLiteral("stop_circle_outlined")},
        {QStringLiteral("eldslaga"), QStringLiteral("local_fire_department_outlined")},
        {QStringLiteral("snoflinga"), QStringLiteral("ac_unit")},
        {QStringLiteral("regnmoln"), QStringLiteral("cloud_outlined")},
        {QStringLiteral("sol"), QStringLiteral("wb_sunny_outlined")},
        {QStringLiteral("iskub"), QStringLiteral("icecream_outlined")},
        {QStringLiteral("jordglob"), QStringLiteral("public")},
        {QStringLiteral("fabrik"), QStringLiteral("precision_manufacturing_outlined")},
        {QStringLiteral("kontorsbyggnad"), QStringLiteral("business_outlined")},
        {QStringLiteral("klassisk byggnad"), QStringLiteral("account_balance_outlined")},
        {QStringLiteral("hus"), QStringLiteral("home_outlined")},
        {QStringLiteral("byggkran"), QStringLiteral("construction_outlined")},
        {QStringLiteral("hammare"), QStringLiteral("handyman_outlined")},
        {QStringLiteral("skiftnyckel"), QStringLiteral("build_outlined")},
        {QStringLiteral("verktyg"), QStringLiteral("build_circle_outlined")},
        {QStringLiteral("mutter och bult"), QStringLiteral("settings_outlined")},
        {QStringLiteral("filter"), QStringLiteral("filter_alt_outlined")},
        {QStringLiteral("soptunna"), QStringLiteral("delete_outline")},
        {QStringLiteral("tvattkorg"), QStringLiteral("local_laundry_service_outlined")},
        {QStringLiteral("bil"), QStringLiteral("directions_car_outlined")},
        {QStringLiteral("cykel"), QStringLiteral("directions_bike_outlined")},
        {QStringLiteral("gaende person"), QStringLiteral("directions_walk_outlined")},
        {QStringLiteral("lopande person"), QStringLiteral("directions_run_outlined")},
        {QStringLiteral("person"), QStringLiteral("person_outline")},
        {QStringLiteral("handslag"), QStringLiteral("handshake_outlined")},
        {QStringLiteral("informationsskylt"), QStringLiteral("info_outline")},
        {QStringLiteral("stapeldiagram"), QStringLiteral("bar_chart_outlined")},
        {QStringLiteral("nedatgaende graf"), QStringLiteral("trending_down_outlined")},
        {QStringLiteral("vag"), QStringLiteral("monitor_weight_outlined")},
        {QStringLiteral("skold"), QStringLiteral("shield_outlined")},
        {QStringLiteral("mikroskop"), QStringLiteral("science_outlined")},
        {QStringLiteral("provror"), QStringLiteral("science")},
        {QStringLiteral("bakterie"), QStringLiteral("bug_report_outlined")},
        {QStringLiteral("fjaril"), QStringLiteral("bug_report_outlined")},
        {QStringLiteral("radioaktivt tecken"), QStringLiteral("dangerous_outlined")},
        {QStringLiteral("grodd"), QStringLiteral("spa_outlined")},
        {QStringLiteral("planta"), QStringLiteral("spa_outlined")},
        {QStringLiteral("vaxt"), QStringLiteral("spa_outlined")},
        {QStringLiteral("trad"), QStringLiteral("spa_outlined")},
        {QStringLiteral("barrtrad"), QStringLiteral("spa_outlined")},
        {QStringLiteral("guldmedalj"), QStringLiteral("workspace_premium_outlined")},
        {QStringLiteral("pokal"), QStringLiteral("emoji_events_outlined")},
        {QStringLiteral("anteckningsbok"), QStringLiteral("menu_book_outlined")},
        {QStringLiteral("linjal"), QStringLiteral("straighten_outlined")},
        {QStringLiteral("stol"), QStringLiteral("chair_outlined")},
        {QStringLiteral("batteri"), QStringLiteral("battery_full")},
        {QStringLiteral("atervinningssymbol"), QStringLiteral("loop_outlined")},
        {QStringLiteral("cirkulara pilar"), QStringLiteral("autorenew")},
        {QStringLiteral("roterande pilar"), QStringLiteral("autorenew")},
        {QStringLiteral("leende ansikte"), QStringLiteral("sentiment_satisfied_alt_outlined")},
        {QStringLiteral("apple"), QStringLiteral("local_florist_outlined")},
    };
    return icons;
}

} // namespace

// A known id may give the same icon as an unknown one: "brand_sprinkler_besiktning" maps to
// "fact_check", which is also the default fallback. "radon" gives "analytics", while "Radon"
// differs in case and gives the fallback.
QString complianceIconFor(const std::optional<QString>& categoryId, const QString& fallback) {
    // Must come before the optional is dereferenced below. An id that is present but empty passes
    // this test and gets the fallback from the lookup instead.
    if (!categoryId)
        return fallback;
    return iconsByCategory().value(*categoryId, fallback);
}

// For example, " Klassisk   Byggnad " is trimmed and lowered, then its three inner blanks become
// one, which gives the key "klassisk byggnad". Normalizing a result again changes nothing.
// Different words can meet in one key: "våg" and "väg" both become "vag", so the table can hold
// only one icon for the two.
QString normalizeMbSymbol(const QString& symbol) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Lower case has to come before the letters are replaced, since only the small å, ä and ö are
    // searched for below; a capital "Ö" lowered afterwards would stay "ö" and miss the table.
    QString normalized = symbol.trimmed().toLower();
    // Only these three letters are folded; another accented letter, such as é, stays and has to
    // match the key as it is.
    normalized.replace(QStringLiteral("å"), QStringLiteral("a"))
        .replace(QStringLiteral("ä"), QStringLiteral("a"))
        .replace(QStringLiteral("ö"), QStringLiteral("o"));
    // The ends are already trimmed, so blanks remain only between words; a tab or line break
    // inside a name becomes a blank too.
    return normalized.replace(whiteSpace, QStringLiteral(" "));
}

// "Gående person" is looked up as "gaende person" and gives "directions_walk_outlined". A blank
// name normalizes to an empty text, which is no key, and is treated as unknown.
QString mbIconForSymbol(const QString& symbol) {
    // No entry of the table has this default as its icon, so it tells a caller that the name was
    // not found; adding an entry with the same icon would end that.
    return iconsBySymbol().value(normalizeMbSymbol(symbol), QStringLiteral("eco_outlined"));
}

} // namespace vemlok
