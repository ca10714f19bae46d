#include "shared/services/branding/branding_import_service.h"

#include "core/async/network_reply.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace vemlok {
namespace {

constexpr qsizetype maxColors = 10;

// "#" with three or six hexadecimal digits, as "#" and six lower-case digits.
std::optional<QString> normalizedColor(QStringView digits) {
    if (digits.size() == 3)
        return QStringLiteral("#%1%1%2%2%3%3").arg(digits[0]).arg(digits[1]).arg(digits[2]).toLower();
    if (digits.size() == 6)
        return QLatin1Char('#') + digits.toString().toLower();
    return std::nullopt;
}

void collectColors(const QString& text, QStringList& colors) {
    static const QRegularExpression hexColor(QStringLiteral("#([0-9a-fA-F]{3,8})"));
    for (auto it = hexColor.globalMatch(text); it.hasNext() && colors.size() < maxColors;) {
        const auto color = normalizedColor(it.next().capturedView(1));
        if (color && !colors.contains(*color))
            colors += *color;
    }
}

QList<QUrl> linkedStyleSheets(const QString& page, const QUrl& pageUrl) {
    static const QRegularExpression linkTag(QStringLiteral("<link\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(
        QStringLiteral("\\b(rel|href)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QUrl> sheets;
    for (auto tags = linkTag.globalMatch(page); tags.hasNext();) {
        QString rel;
        QString href;
        for (auto attributes = attribute.globalMatch(tags.next().capturedView()); attributes.hasNext();) {
            const auto match = attributes.next();
            const QString value = match.captured(2) + match.captured(3) + match.captured(4);
            (match.captured(1).compare(QLatin1String("rel"), Qt::CaseInsensitive) == 0 ? rel : href) = value;
        }
        if (rel.toLower().contains(QLatin1String("stylesheet")) && !href.isEmpty()) {
            const QUrl sheet = pageUrl.resolved(QUrl(href));
            if (sheet.isValid())
                sheets += sheet;
        }
    }
    return sheets;
}

} // namespace

SimpleBrandingImportService::SimpleBrandingImportService()
    : m_network(std::make_unique<QNetworkAccessManager>()) {
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

SimpleBrandingImportService::~SimpleBrandingImportService() = default;

Task<BrandingImportResult> SimpleBrandingImportService::fromWebsite(QString websiteUrl) {
    const QUrl pageUrl(websiteUrl, QUrl::StrictMode);
    if (!pageUrl.isValid())
        throw FormatError(QStringLiteral("Invalid web address: ") + websiteUrl);
    auto fetchingPage = fetchText(pageUrl);
    const QString page = co_await std::move(fetchingPage);

    BrandingImportResult result;
    collectColors(page, result.colors);
    for (const QUrl& sheet : linkedStyleSheets(page, pageUrl)) {
        try {
            auto fetchingSheet = fetchText(sheet);
            collectColors(co_await std::move(fetchingSheet), result.colors);
        } catch (const Error&) {
            // A style sheet that cannot be fetched only means fewer colours.
        }
    }
    co_return result;
}

Task<QString> SimpleBrandingImportService::fetchText(QUrl url) {
    if (url.scheme().isEmpty() || url.host().isEmpty())
        throw Error(QStringLiteral("Cannot fetch ") + url.toString());
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(10'000);
    const OwnedReply reply(m_network->get(request));
    co_await awaitFinished(reply.get());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        throw Error(QStringLiteral("Cannot fetch %1: %2").arg(url.toString(), reply->errorString()));
    co_return QString::fromUtf8(reply->readAll());
}

const Provider<std::shared_ptr<BrandingImportService>>
    brandingImportServiceProvider(QStringLiteral("brandingImportServiceProvider"),
                                  [](Ref&) -> std::shared_ptr<BrandingImportService> {
                                      return std::make_shared<SimpleBrandingImportService>();
                                  });

} // namespace vemlok
