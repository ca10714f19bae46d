/*
 * Turns compliance category ids into Swedish labels and lists the ids that have one. Both public
 * functions read the same table of id and label pairs, so an entry added there gets its label and
 * its place in the id list together. The table is built on first use and is only read after that.
 */
#include "presentation/features/admin/compliance_category_labels.h"

#include <QList>

#include <utility>

namespace vemlok {
namespace {

// A list of pairs and not a map, because the order of the entries is also the order
// complianceCategoryIds() returns; a QMap would sort by id and put "avfall" before "ovk".
const QList<std::pair<QString, QString>>& categoryLabels() {
    // Initialised once, on the first call, and handed out by reference from then on. The ids are
    // spelled without å, ä and ö, while the labels carry them, so "tryckkarl" stands for
    // "Tryckkärl".
    static const QList<std::pair<QString, QString>> labels = {
        {QStringLiteral("ovk"), QStringLiteral("OVK (Ventilation)")},
        {QStringLiteral("ventilation"), QStringLiteral("Ventilation")},
        {QStringLiteral("elanlaggning"), QStringLiteral("Elanläggning")},
        {QStringLiteral("elanlaggning_besiktning"), QStringLiteral("Elanläggning – Besiktning")},
        {QStringLiteral("brand_tekniskt"), QStringLiteral("Brand – Tekniskt")},
        {QStringLiteral("brand_larm_sba"), QStringLiteral("Brand – Larm/SBA")},
        {QStringLiteral("brand_raddningsvag"), QStringLiteral("Brand – Räddningsväg")},
        {QStringLiteral("brand_sprinkler_sba"), QStringLiteral("Brand – Sprinkler/SBA")},
        {QStringLiteral("brand_larm_besiktning"), QStringLiteral("Brand – Larm besiktning")},
        {QStringLiteral("brand_sprinkler_besiktning"), QStringLiteral("Brand – Sprinkler besiktning")},
        {QStringLiteral("brand_sotning"), QStringLiteral("Brand – Sotning")},
        {QStringLiteral("sba"), QStringLiteral("SBA")},
        {QStringLiteral("hissar_motordrivna"), QStringLiteral("Hiss – Motordriven")},
        {QStringLiteral("hiss_motorport"), QStringLiteral("Hiss – Motorport")},
        {QStringLiteral("hiss_rulltrappa"), QStringLiteral("Hiss – Rulltrappa")},
        {QStringLiteral("hiss_varu"), QStringLiteral("Hiss – Varuhiss")},
        {QStringLiteral("hiss_ovrigt"), QStringLiteral("Hiss – Övrigt")},
        {QStringLiteral("energideklaration"), QStringLiteral("Energideklaration")},
        {QStringLiteral("energi"), QStringLiteral("Energi")},
        {QStringLiteral("radon"), QStringLiteral("Radon")},
        {QStringLiteral("legionella"), QStringLiteral("Legionella")},
        {QStringLiteral("kyla_fgaser"), QStringLiteral("Kyla / F-gaser")},
        {QStringLiteral("cisterner"), QStringLiteral("Cisterner")},
        {QStringLiteral("tryckkarl"), QStringLiteral("Tryckkärl")},
        {QStringLiteral("tryckkarl_besiktning"), QStringLiteral("Tryckkärl – Besiktning")},
        {QStringLiteral("avfall"), QStringLiteral("Avfall")},
        {QStringLiteral("buller"), QStringLiteral("Buller")},
        {QStringLiteral("byggnad_tomt"), QStringLiteral("Byggnad & Tomt")},
        {QStringLiteral("elektromagnetiska_falt"), QStringLiteral("Elektromagnetiska fält")},
        {QStringLiteral("fukt_mikro"), QStringLiteral("Fukt & Mikrobiell tillväxt")},
        {QStringLiteral("kemikalier"), QStringLiteral("Kemikalier")},
        {QStringLiteral("miljobyggnad"), QStringLiteral("Miljöbyggnad")},
        {QStringLiteral("riskinventering"), QStringLiteral("Riskinventering")},
        {QStringLiteral("pcb"), QStringLiteral("PCB")},
        {QStringLiteral("skadedjur"), QStringLiteral("Skadedjur")},
        {QStringLiteral("lukt"), QStringLiteral("Lukt")},
        {QStringLiteral("temperatur_drag"), QStringLiteral("Temperatur & Drag")},
        {QStringLiteral("ovrigt"), QStringLiteral("Övrigt")},
    };
    return labels;
}

} // namespace

QString complianceCategoryLabel(const QString& categoryId) {
    // Searches from the top and stops at the first equal id, so a second entry with the same id
    // would never show its label.
    for (const auto& [id, label] : categoryLabels()) {
        // The comparison is exact: "ovk" finds its entry, while "OVK" or "ovk " with a trailing
        // space does not and comes back as given.
        if (id == categoryId)
            return label;
    }
    // An empty id matches no entry either and so gives an empty text.
    return categoryId;
}

QStringList complianceCategoryIds() {
    // A fresh list for each call, so a caller can change it without touching the table.
    QStringList ids;
    for (const auto& entry : categoryLabels())
        ids += entry.first;
    return ids;
}

} // namespace vemlok
