#pragma once

#include "core/time/timestamp.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vemlok {

struct PropertyWebsiteRecord;

// The fields that decide whether two compliance entries are the same check. Texts as read, not
// yet trimmed or lower-cased; empty means absent.
struct ComplianceIdentityFields final {
    QString id;
    QString title;
    QString categoryId;
    QString programId;
    QString criterionId;
    QString uniqueKey;
};

// Which forms of the identity key a reader uses: the compliance screen knows every form but the
// raw one, the store's merge all of them, the entry service only the unique key and the
// title/category/programme/criterion form.
enum class ComplianceIdentityRules { Screen, StoreMerge, Service };

// The fingerprint of the record that holds the checks applying to a whole company.
inline constexpr char companyRegelcenterFingerprint[] = "__company_regelcenter__";

// A follow-up of a complaint: "klagomål" (or "klagomal") first, in parentheses, or last, as a
// whole word.
bool isComplaintTitle(const QString& title);
// One of the eight complaint categories; the id is lower-cased first.
bool isComplaintCategory(const QString& categoryId);
// The title without the complaint word, white space and dashes collapsed.
QString complaintKey(const QString& title);

// The identity key under the given rules; the empty text when the service's rules find nothing.
// `rawEntry` gives the last form of the store's merge and is used only there.
QString complianceIdentityKey(const ComplianceIdentityFields& entry, ComplianceIdentityRules rules,
                              const nlohmann::ordered_json* rawEntry = nullptr);
// The store merge's identity key of a stored entry object, its title the first of "title",
// "label" and "type".
QString storedComplianceIdentityKey(const nlohmann::ordered_json& entry);
// Whether `second` is the same check as `first`; not symmetric when only one has a unique key.
bool sameComplianceIdentity(const ComplianceIdentityFields& first, const ComplianceIdentityFields& second);

// The deletion markers to store after the screen wrote `live` and removed `deleted`: the old
// markers of checks that are not alive again, and one marker dated `nowUtc` for each deleted check
// whose key no live entry holds (a marker dated later is kept).
nlohmann::ordered_json mergeComplianceDeletionMarkers(const nlohmann::ordered_json* oldMarkers,
                                                      const QList<ComplianceIdentityFields>& live,
                                                      const QList<ComplianceIdentityFields>& deleted,
                                                      Timestamp nowUtc);

bool isCompanyRegelcenterRecord(const PropertyWebsiteRecord& record);

// The positive whole number a value holds: a number cut to its whole part, or a decimal text;
// none for 0, below 0 or anything else.
std::optional<qint64> parsePositiveIntValue(const nlohmann::ordered_json& value);

// 32-bit FNV-1a over the UTF-16 code units, as eight lower-case hexadecimal digits; the stable ids
// of entries that were stored without one.
QString fnv1aHex(QStringView text);
// The same 32-bit FNV-1a hash of the UTF-16 code units, as a number.
quint32 fnv1a(QStringView text);

// Epoch milliseconds for a new entry id: the present time, or one more than the last value given
// when the clock has not moved on, so that two ids of the run never share it.
qint64 uniqueEpochMilliseconds();

} // namespace vemlok
