#pragma once

#include "core/providers/provider.h"
#include "shared/services/branding/host_lookup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;
class QUrl;

namespace vemlok {

struct BrandingImportResult final {
    // Normalised colour texts ("#" and six lower-case hexadecimal digits), best first, at most five;
    // may be empty.
    QStringList colors;
    std::optional<QString> logoUrl;
};

// Takes a company's brand colours and logo from its web site.
class BrandingImportService {
public:
    virtual ~BrandingImportService() = default;

    // Fails when the address cannot be read or the page cannot be fetched, and ends with ApiError
    // (cancelled) at once when `stop` is requested.
    virtual Task<BrandingImportResult> fromWebsite(QString websiteUrl, std::stop_token stop = {}) = 0;
};

// Ranks the colours of a page, its style elements, style attributes and linked style sheets by where
// they stand and the words around them, adds the page's theme colour and picks a logo. Fetches with a
// network manager of its own, so no backend credential ever reaches an outside site. One import is
// bounded whatever the site does: in time, in bytes, in style sheets, and to the host the user typed
// where other hosts would lead to this computer or a local network (see WebsiteFetcher).
class SimpleBrandingImportService final : public BrandingImportService {
public:
    explicit SimpleBrandingImportService(HostLookup lookUp = lookUpWithSystem);
    ~SimpleBrandingImportService() override;

    // Fails with ApiError when the page cannot be fetched, with FormatError when the address cannot
    // be parsed and with WebsiteImportError when the import's time is up or the page's address is
    // refused.
    Task<BrandingImportResult> fromWebsite(QString websiteUrl, std::stop_token stop = {}) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    HostLookup m_lookUp;
};

extern const Provider<std::shared_ptr<BrandingImportService>> brandingImportServiceProvider;

} // namespace vemlok
