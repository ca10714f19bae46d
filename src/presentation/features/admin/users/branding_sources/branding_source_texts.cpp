/*
 * Builds the Swedish texts of the branding sources section and picks the sources it lists. The
 * functions keep no state between calls: a result depends on the arguments and, for the time of
 * the last fetch, on the local time zone.
 */
#include "presentation/features/admin/users/branding_sources/branding_source_texts.h"

#include "core/time/timestamp.h"
#include "shared/services/branding/branding_source_config.h"

#include <QDateTime>

namespace vemlok::branding_sources {

QString websiteError(const QString& typed) {
    const QString address = typed.trimmed();
    if (address.isEmpty())
        return QStringLiteral("URL krävs");
    if (!address.startsWith(QLatin1String("http")))
        return QStringLiteral("Måste vara en giltig URL");
    return {};
}

QString successMessage(const QString& name, const BrandingSourceConfig& record) {
    QString text = QStringLiteral("Branding uppdaterad för ") + name + QLatin1Char('.');
    // arg() runs on this fragment alone, so a "%1" inside the company name stays as it is.
    if (!record.paletteHex.isEmpty())
        text += QStringLiteral(" Färger: %1.").arg(record.paletteHex.size());
    if (record.logoUrl && !record.logoUrl->isEmpty())
        text += QStringLiteral(" Logo hittad.");
    return text;
}

QString lastFetchedLine(const std::optional<Timestamp>& lastFetched) {
    const QString when =
        lastFetched ? lastFetched->toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    : QStringLiteral("okänd");
    return QStringLiteral("Senast hämtad: ") + when;
}

QList<BrandingSourceConfig> shownSources(const QList<BrandingSourceConfig>& sources,
                                         const QStringList& allowedCompanyIds) {
    QList<BrandingSourceConfig> shown;
    for (const BrandingSourceConfig& source : sources)
        if (allowedCompanyIds.contains(source.companyId))
            shown.append(source);
    return shown;
}

} // namespace vemlok::branding_sources
