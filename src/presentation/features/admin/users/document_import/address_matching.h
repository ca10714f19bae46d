#pragma once

#include "presentation/features/admin/users/document_import/import_mapping_rule.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok::document_import {

enum class MatchConfidence { Perfect, Partial, None };

// The saved rules that importing a pairing may teach: a street only when it is the paired property's
// own (it pairs that property by itself, for certain), the name as well only when the user chose the
// property.
enum class Teaches { Nothing, Street, NameAndStreet };

// The property an analysed record belongs to; both texts are absent for None.
struct PropertyMatch final {
    std::optional<QString> propertyId;
    std::optional<QString> propertyName;
    MatchConfidence confidence = MatchConfidence::None;
    // A saved mapping rule made the pairing.
    bool byRule = false;
    Teaches teaches = Teaches::Nothing;

    bool operator==(const PropertyMatch&) const = default;
};

// A street name with a range of house numbers, such as "storgatan 1-15".
struct AddressRange final {
    QString street;
    qint64 low = 0;
    qint64 high = 0;

    bool operator==(const AddressRange&) const = default;
};

// The texts of one record that the matching reads.
struct RecordToMatch final {
    QString name;
    QString street;
    // The town the row names; a property of another town is never paired for certain.
    QString city;
};

// Everything one matching reads, copied so that it can run away from the UI thread.
struct MatchingInputs final {
    // The selected company's properties, in the inventory's order.
    QList<PropertyWebsiteRecord> candidates;
    // The selected company's rules, consulted first while `autoRules` is on.
    QList<ImportMappingRule> rules;
    bool autoRules = true;
};

// Pairs every record with a property: saved rules and six passes over the fragments of the record's
// name and of its street, certain only when name and street agree on the property and its town is the
// record's; then the overlap of words. The candidates are indexed once for the
// whole list, and the records are matched side by side on the worker pool.
QList<PropertyMatch> matchRecords(const QList<RecordToMatch>& records, const MatchingInputs& inputs);
PropertyMatch resolvePropertyMatch(const RecordToMatch& record, const MatchingInputs& inputs);

// The text functions the matching is built from; all texts are compared folded.
namespace matching {
// Composed (NFC), case-folded, without format characters such as a zero-width space, and with
// every kind of space a plain one: documents and exports write the same address in all these ways.
QString folded(const QString& text);
// Without a flat's designation ("lgh 3", "lägenhet nr 12") or a four-digit flat number after the
// house number ("storgatan 50 1102"), which are no house numbers.
QString withoutFlatDesignation(const QString& text);
// Pieces between " - ", " – " or " / " (with white space on both sides), trimmed; the whole text
// trimmed when there are fewer than two.
QStringList splitMultiAddress(const QString& text);
// The text itself, with two neighbouring words joined, and with a street word split off a word.
QStringList compoundVariants(const QString& text);
// The text itself, and each variant in which one word is replaced by one of its abbreviations or
// their long forms.
QStringList expandAbbreviations(const QString& text);
QStringList allVariants(const QString& text);
bool streetMatch(const QString& a, const QString& b);
std::pair<QString, std::optional<qint64>> parseStreetAndNumber(const QString& text);
QList<AddressRange> parseAddressRanges(const QString& text);
// Perfect when the variant's street is one of the candidate's ranges by the same words, Partial when one
// street merely contains the other, each with the house number inside the range.
MatchConfidence addressRangeMatch(const QString& variant, const PropertyWebsiteRecord& candidate);
QSet<QString> words(const QString& text);
} // namespace matching

} // namespace vemlok::document_import
