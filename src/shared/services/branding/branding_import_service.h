#pragma once

#include "core/providers/provider.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QUrl;

namespace vemlok {

template <typename T>
class Task;

struct BrandingImportResult final {
    // Normalised colour texts ("#" and six lower-case hexadecimal digits), at most ten; may be empty.
    QStringList colors;
    std::optional<QString> logoUrl;
};

// Takes a company's brand colours and logo from its web site.
class BrandingImportService {
public:
    virtual ~BrandingImportService() = default;

    // Fails when the address cannot be read or the page cannot be fetched.
    virtual Task<BrandingImportResult> fromWebsite(QString websiteUrl) = 0;
};

// Gathers the colours written in hexadecimal in the page and its linked style sheets, in the order
// they first appear.
class SimpleBrandingImportService final : public BrandingImportService {
public:
    SimpleBrandingImportService();
    ~SimpleBrandingImportService() override;

    Task<BrandingImportResult> fromWebsite(QString websiteUrl) override;

private:
    Task<QString> fetchText(QUrl url);

    std::unique_ptr<QNetworkAccessManager> m_network;
};

extern const Provider<std::shared_ptr<BrandingImportService>> brandingImportServiceProvider;

} // namespace vemlok
