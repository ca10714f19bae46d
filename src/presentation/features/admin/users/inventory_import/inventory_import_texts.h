#pragma once

#include "shared/services/property/property_models.h"

#include <QString>

#include <optional>

namespace vemlok {
struct IngestionPreviewRecordModel;
struct IngestionUploadResult;
} // namespace vemlok

namespace vemlok::inventory_import {

// An address in the one form that tells whether two addresses name the same page: scheme and host
// in lower case, a default port, one trailing "/", the query and the fragment left out. An address
// without a scheme is read as https; one that has no host stays as typed (trimmed).
QString normalizeUrl(const QString& address);

// "Webbimport example" for "https://www.example.se/...": the host's first label after a leading
// "www."; "Webbimport" for an address without a host.
QString deriveSourceName(const QString& address);

// How often the backend crawls a source made by a link import.
inline constexpr int newSourceCrawlIntervalMinutes = 1440;

// The format sent with an uploaded file: "csv" or "json" after the name's last ".", in lower case;
// none for other names.
std::optional<QString> uploadFormatOf(const QString& fileName);

// "Importerade 12 fastigheter och 40 lägenheter (totalt 52 rader)."
QString formatUploadSummary(const IngestionUploadResult& result);

// "Import klar från <host>." (the whole address when it has no host).
QString importFinishedMessage(const QString& effectiveUrl);

// "3 fastigheter • 12 lägenheter", either part only when known; empty when neither is.
QString linkCountLine(std::optional<int> propertyCount, std::optional<int> unitCount);

// A detected record: its name, or its fingerprint when it has none; the address line and "Lgh: "
// with its unit, one per line.
QString previewTitle(const IngestionPreviewRecordModel& record);
QString formatPreviewAddress(const IngestionPreviewRecordModel& record);
QString previewSubtitle(const IngestionPreviewRecordModel& record);

// A property's address line (when it has one) above "Källa: " and its source.
QString propertySubtitle(const PropertyWebsiteRecord& record);

// A whole number of the rent, halves rounded away from zero: 12.5 gives "13".
QString formatRent(double amount);
// "Hyra: 6450 SEK" when the unit has a rent, above "Källa: " and its source when it has one.
QString unitSubtitle(const UnitInventoryRecordModel& unit);

} // namespace vemlok::inventory_import
