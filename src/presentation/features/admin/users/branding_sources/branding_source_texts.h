#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

struct BrandingSourceConfig;
class Timestamp;

namespace branding_sources {

// Shown under the web address field; names no real company.
inline constexpr char exampleWebsite[] = "https://www.dittforetag.example";

// The error under the web address field, or an empty text for an address that may be fetched.
QString websiteError(const QString& typed);

// "Branding uppdaterad för <name>." with the number of colours and the logo when the record has them.
QString successMessage(const QString& name, const BrandingSourceConfig& record);

// "Senast hämtad: " with the time in local time to the second, or "okänd".
QString lastFetchedLine(const std::optional<Timestamp>& lastFetched);

// The sources of the allowed companies, in list order.
QList<BrandingSourceConfig> shownSources(const QList<BrandingSourceConfig>& sources,
                                         const QStringList& allowedCompanyIds);

} // namespace branding_sources
} // namespace vemlok
