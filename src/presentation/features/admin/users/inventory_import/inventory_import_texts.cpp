/*
 * Turns typed addresses, file names, upload results and property records into the Swedish texts
 * and comparison keys of the inventory import. The functions keep no state, so they can be called
 * in any order. Both address functions start from parsedAddress, which settles what an address
 * without a scheme means. The functions that build lines from several parts collect the parts that
 * exist in a list and join them at the end, so a missing part leaves no stray separator or blank
 * line.
 */
#include "presentation/features/admin/users/inventory_import/inventory_import_texts.h"

#include "presentation/features/admin/users/inventory_import/property_address_line.h"
#include "shared/services/ingestion/ingestion_models.h"

#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>

namespace vemlok::inventory_import {
namespace {

// Typed addresses often lack the scheme ("www.example.se/objekt"); they mean the web page.
QUrl parsedAddress(const QString& trimmed) {
    // Strict parsing makes a malformed address invalid instead of repairing it. normalizeUrl then
    // falls back to the typed text and deriveSourceName to the plain "Webbimport".
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.scheme().isEmpty() || trimmed.startsWith(QLatin1String("//")))
        return url;
    return QUrl(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
}

int defaultPortOf(const QString& scheme) {
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    // No port written in an address equals -1, so with other schemes an explicit port stays in the
    // normal form.
    return -1;
}

// A missing payload, a payload that is no object, a missing key and a value that is no string all
// give an empty text. The type check has to come before get<std::string>(), which throws on
// another type.
QString textIn(const RawPayload& object, const char* key) {
    if (!object || !object->is_object())
        return {};
    const auto found = object->find(key);
    if (found == object->end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>()).trimmed();
}

} // namespace

QString normalizeUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl url = parsedAddress(trimmed);
    if (!url.isValid())
        return trimmed;
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("https") : url.scheme().toLower();
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return trimmed;
    QString normal = scheme + QStringLiteral("://") + host;
    if (const int port = url.port(); port != -1 && port != defaultPortOf(scheme))
        normal += QLatin1Char(':') + QString::number(port);
    // The site's root is one page whether written with its "/" or without.
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    // The length test spares the root path "/", which would otherwise become empty again. One
    // slash is cut at most, so "/a//" becomes "/a/".
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return normal + path;
}

QString deriveSourceName(const QString& address) {
    const QString trimmed = address.trimmed();
    const QUrl url = parsedAddress(trimmed);
    QString host = url.isValid() ? url.host().toLower() : QString();
    if (trimmed.isEmpty() || host.isEmpty())
        return QStringLiteral("Webbimport");
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    if (const qsizetype dot = host.indexOf(QLatin1Char('.')); dot >= 0)
        host.truncate(dot);
    return QStringLiteral("Webbimport ") + host;
}

std::optional<QString> uploadFormatOf(const QString& fileName) {
    // The last dot counts, so "lista.2024.CSV" gives "csv". A name that ends in a dot has an empty
    // extension and gets no format.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString extension = fileName.mid(dot + 1).toLower();
    if (extension == QLatin1String("csv") || extension == QLatin1String("json"))
        return extension;
    return std::nullopt;
}

QString formatUploadSummary(const IngestionUploadResult& result) {
    // Each arg() fills the lowest-numbered marker left, so the calls must stay in the order of %1,
    // %2 and %3.
    return QStringLiteral("Importerade %1 fastigheter och %2 lägenheter (totalt %3 rader).")
        .arg(result.propertyCount)
        .arg(result.unitCount)
        .arg(result.total);
}

QString importFinishedMessage(const QString& effectiveUrl) {
    const QString host = QUrl(effectiveUrl).host();
    return QStringLiteral("Import klar från ") + (host.isEmpty() ? effectiveUrl : host) + QLatin1Char('.');
}

QString linkCountLine(std::optional<int> propertyCount, std::optional<int> unitCount) {
    QStringList parts;
    // The test is for a known count, not a positive one: a known zero is shown as "0 fastigheter".
    if (propertyCount)
        parts += QString::number(*propertyCount) + QStringLiteral(" fastigheter");
    if (unitCount)
        parts += QString::number(*unitCount) + QStringLiteral(" lägenheter");
    return parts.join(QStringLiteral(" • "));
}

QString previewTitle(const IngestionPreviewRecordModel& record) {
    // A name of nothing but spaces counts as missing.
    const QString name = record.property.name.value_or(QString()).trimmed();
    return name.isEmpty() ? record.property.fingerprint : name;
}

QString formatPreviewAddress(const IngestionPreviewRecordModel& record) {
    const RawPayload& address = record.property.address;
    QStringList parts;
    if (const QString street = textIn(address, "street"); !street.isEmpty())
        parts += street;
    const QString postalCode = textIn(address, "postalCode");
    // Postal code and city form one part, as in "Storgatan 1, 111 22 Lund". The final trim removes
    // the space left after the postal code when the city is missing.
    const QString place =
        ((postalCode.isEmpty() ? QString() : postalCode + QLatin1Char(' ')) + textIn(address, "city"))
            .trimmed();
    if (!place.isEmpty())
        parts += place;
    return parts.join(QStringLiteral(", "));
}

QString previewSubtitle(const IngestionPreviewRecordModel& record) {
    QStringList lines;
    if (const QString address = formatPreviewAddress(record); !address.isEmpty())
        lines += address;
    if (record.unit)
        lines += QStringLiteral("Lgh: ") + record.unit->unitIdentifier;
    return lines.join(QLatin1Char('\n'));
}

QString propertySubtitle(const PropertyWebsiteRecord& record) {
    QStringList lines;
    if (const QString address = formatPropertyAddress(record); !address.isEmpty())
        lines += address;
    lines += QStringLiteral("Källa: ") + record.sourceUrl;
    return lines.join(QLatin1Char('\n'));
}

QString formatRent(double amount) {
    return QString::number(std::llround(amount));
}

QString unitSubtitle(const UnitInventoryRecordModel& unit) {
    QStringList lines;
    if (unit.rentAmount)
        lines += QStringLiteral("Hyra: ") + formatRent(*unit.rentAmount) + QLatin1Char(' ') +
                 unit.currency.value_or(QString());
    if (unit.sourceUrl)
        lines += QStringLiteral("Källa: ") + *unit.sourceUrl;
    return lines.join(QLatin1Char('\n'));
}

} // namespace vemlok::inventory_import
