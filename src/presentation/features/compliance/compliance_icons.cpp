#include "presentation/features/compliance/compliance_icons.h"

#include "presentation/theming/material_icons.h"

#include <QColor>
#include <QHash>

namespace vemlok {
namespace {

const QHash<QString, QString>& iconsByCategory() {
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

} // namespace

QString complianceIconFor(const std::optional<QString>& categoryId, const QString& fallback) {
    if (!categoryId)
        return fallback;
    return iconsByCategory().value(*categoryId, fallback);
}

QIcon namedMaterialIcon(const QString& name, const QColor& color) {
    static const QLatin1String outlined("_outlined");
    if (name.endsWith(outlined))
        return materialIcon(name.chopped(outlined.size()), color, IconStyle::outlined);
    return materialIcon(name, color);
}

} // namespace vemlok
