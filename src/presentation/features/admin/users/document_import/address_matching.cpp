#include "presentation/features/admin/users/document_import/address_matching.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace vemlok::document_import {
namespace {

// \s must match every space of Unicode (a no-break space too), while digits stay ASCII.
QRegularExpression unicodePattern(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& whiteSpaceRun() {
    static const QRegularExpression pattern = unicodePattern(QStringLiteral("\\s+"));
    return pattern;
}

QStringList wordsOf(const QString& text) {
    return text.split(whiteSpaceRun(), Qt::SkipEmptyParts);
}

void addUnique(QStringList& list, const QString& text) {
    if (!list.contains(text))
        list += text;
}

const std::array<QString, 12> streetWords{"gatan", "gata", "vägen",  "väg",  "torget",  "plan",
                                          "allén", "allé", "stigen", "stig", "platsen", "plats"};

const QList<std::pair<QString, QStringList>>& abbreviations() {
    static const QList<std::pair<QString, QStringList>> table{
        {"ö", {"östra"}},     {"östra", {"ö"}},         {"v", {"västra", "vägen", "väg"}},
        {"västra", {"v"}},    {"n", {"norra"}},         {"norra", {"n"}},
        {"s", {"södra"}},     {"södra", {"s"}},         {"st", {"stora", "stor"}},
        {"stora", {"st"}},    {"stor", {"st"}},         {"l", {"lilla", "lill"}},
        {"lilla", {"l"}},     {"lill", {"l"}},          {"g", {"gatan", "gata"}},
        {"gatan", {"g"}},     {"gata", {"g"}},          {"vägen", {"v", "vg"}},
        {"väg", {"v", "vg"}}, {"vg", {"vägen", "väg"}}, {"pl", {"plan"}},
        {"plan", {"pl"}},     {"allé", {"al"}},         {"al", {"allé"}},
    };
    return table;
}

const QStringList* replacementsOf(const QString& word) {
    for (const auto& [key, replacements] : abbreviations()) {
        if (key == word)
            return &replacements;
    }
    return nullptr;
}

QString normalized(const QString& text) {
    return text.trimmed().toLower();
}

// A candidate with the texts every pass compares, worked out once per matching.
struct PreparedCandidate {
    const PropertyWebsiteRecord* record = nullptr;
    QString fingerprint;
    QString street;
    QStringList nameVariants;
    QList<QStringList> aliasVariants;
    QStringList streetVariants;
    QList<AddressRange> ranges;
    QSet<QString> words;
};

QString streetOf(const PropertyWebsiteRecord& record) {
    return record.address && record.address->street ? *record.address->street : QString();
}

PreparedCandidate prepare(const PropertyWebsiteRecord& record) {
    PreparedCandidate candidate{.record = &record,
                                .fingerprint = normalized(record.fingerprint),
                                .street = normalized(streetOf(record)),
                                .nameVariants = matching::allVariants(normalized(record.name))};
    for (const QString& alias : record.aliases)
        candidate.aliasVariants += matching::allVariants(normalized(alias));
    if (!candidate.street.isEmpty())
        candidate.streetVariants = matching::allVariants(candidate.street);
    for (const QString& text : QStringList{record.name, streetOf(record)} + record.aliases) {
        if (!text.isEmpty())
            candidate.ranges += matching::parseAddressRanges(text);
    }
    candidate.words = matching::words((record.name + QLatin1Char(' ') + streetOf(record) + QLatin1Char(' ') +
                                       record.aliases.join(QLatin1Char(' ')))
                                          .toLower());
    return candidate;
}

QList<PreparedCandidate> prepareAll(const QList<PropertyWebsiteRecord>& records) {
    QList<PreparedCandidate> prepared;
    prepared.reserve(records.size());
    for (const PropertyWebsiteRecord& record : records)
        prepared += prepare(record);
    return prepared;
}

bool anyShared(const QStringList& variants, const QStringList& others) {
    for (const QString& variant : variants) {
        if (others.contains(variant))
            return true;
    }
    return false;
}

bool anyContainment(const QStringList& variants, const QStringList& others) {
    for (const QString& variant : variants) {
        for (const QString& other : others) {
            if (!variant.isEmpty() && !other.isEmpty() &&
                (other.contains(variant) || variant.contains(other)))
                return true;
        }
    }
    return false;
}

bool rangeHolds(const std::pair<QString, std::optional<qint64>>& streetAndNumber,
                const QList<AddressRange>& ranges) {
    const auto& [street, number] = streetAndNumber;
    if (!number || street.isEmpty())
        return false;
    for (const AddressRange& range : ranges) {
        const bool sameStreet =
            street == range.street || street.contains(range.street) || range.street.contains(street);
        if (sameStreet && range.low <= *number && *number <= range.high)
            return true;
    }
    return false;
}

using Pass = bool (*)(const QStringList& variants, const PreparedCandidate& candidate);

const std::array<std::pair<Pass, MatchConfidence>, 5> passes{{
    {[](const QStringList& variants, const PreparedCandidate& candidate) {
         if (anyShared(variants, candidate.nameVariants) || variants.contains(candidate.fingerprint))
             return true;
         for (const QStringList& alias : candidate.aliasVariants) {
             if (anyShared(variants, alias))
                 return true;
         }
         return false;
     },
     MatchConfidence::Perfect},
    {[](const QStringList& variants, const PreparedCandidate& candidate) {
         return !candidate.street.isEmpty() && anyShared(variants, candidate.streetVariants);
     },
     MatchConfidence::Perfect},
    {[](const QStringList& variants, const PreparedCandidate& candidate) {
         for (const QString& variant : variants) {
             if (rangeHolds(matching::parseStreetAndNumber(variant), candidate.ranges))
                 return true;
         }
         return false;
     },
     MatchConfidence::Perfect},
    {[](const QStringList& variants, const PreparedCandidate& candidate) {
         if (anyContainment(variants, candidate.nameVariants))
             return true;
         for (const QStringList& alias : candidate.aliasVariants) {
             if (anyContainment(variants, alias))
                 return true;
         }
         return false;
     },
     MatchConfidence::Partial},
    {[](const QStringList& variants, const PreparedCandidate& candidate) {
         for (const QString& variant : variants) {
             if (matching::streetMatch(variant, candidate.street))
                 return true;
         }
         return false;
     },
     MatchConfidence::Partial},
}};

PropertyMatch matchOf(const PropertyWebsiteRecord& record, MatchConfidence confidence) {
    return {.propertyId = record.fingerprint, .propertyName = record.name, .confidence = confidence};
}

std::optional<PropertyMatch> tryMatchFragment(const QString& fragment,
                                              const QList<PreparedCandidate>& candidates) {
    const QString text = normalized(fragment);
    if (text.isEmpty())
        return std::nullopt;
    const QStringList variants = matching::allVariants(text);
    for (const auto& [pass, confidence] : passes) {
        for (const PreparedCandidate& candidate : candidates) {
            if (pass(variants, candidate))
                return matchOf(*candidate.record, confidence);
        }
    }
    return std::nullopt;
}

std::optional<PropertyMatch> ruleMatch(const QString& name, const QString& street,
                                       const MatchingInputs& inputs) {
    if (!inputs.autoRules)
        return std::nullopt;
    for (const ImportMappingRule& rule : inputs.rules) {
        const QString pattern = rule.sourcePattern.toLower();
        const QString& text = rule.isAddressRule() ? street : name;
        const bool known = rule.sourceType == QLatin1String("name") || rule.isAddressRule();
        if (known && !text.isEmpty() && text == pattern)
            return PropertyMatch{rule.propertyId, rule.propertyName, MatchConfidence::Perfect};
    }
    return std::nullopt;
}

PropertyMatch wordOverlapMatch(const QString& name, const QString& street,
                               const QList<PreparedCandidate>& candidates) {
    const QSet<QString> recordWords = matching::words(name + QLatin1Char(' ') + street);
    if (recordWords.size() < 2)
        return {};
    const PreparedCandidate* best = nullptr;
    qsizetype bestScore = 0;
    for (const PreparedCandidate& candidate : candidates) {
        const qsizetype score = QSet<QString>(recordWords).intersect(candidate.words).size();
        if (score > bestScore) {
            best = &candidate;
            bestScore = score;
        }
    }
    return best && bestScore >= 2 ? matchOf(*best->record, MatchConfidence::Partial) : PropertyMatch{};
}

PropertyMatch resolve(const RecordToMatch& record, const MatchingInputs& inputs,
                      const QList<PreparedCandidate>& candidates) {
    const QString name = normalized(record.name);
    const QString street = normalized(record.street);
    if (auto byRule = ruleMatch(name, street, inputs))
        return *byRule;
    QStringList fragments;
    if (!name.isEmpty()) {
        for (const QString& piece : matching::splitMultiAddress(record.name.trimmed()))
            addUnique(fragments, piece);
    }
    if (!street.isEmpty()) {
        for (const QString& piece : matching::splitMultiAddress(record.street.trimmed()))
            addUnique(fragments, piece);
    }
    std::optional<PropertyMatch> partial;
    for (const QString& fragment : fragments) {
        const auto found = tryMatchFragment(fragment, candidates);
        if (found && found->confidence == MatchConfidence::Perfect)
            return *found;
        if (found && !partial)
            partial = found;
    }
    if (partial)
        return *partial;
    return wordOverlapMatch(name, street, candidates);
}

} // namespace

QList<PropertyMatch> matchRecords(const QList<RecordToMatch>& records, const MatchingInputs& inputs) {
    const QList<PreparedCandidate> candidates = prepareAll(inputs.candidates);
    QList<PropertyMatch> matches;
    matches.reserve(records.size());
    for (const RecordToMatch& record : records)
        matches += resolve(record, inputs, candidates);
    return matches;
}

PropertyMatch resolvePropertyMatch(const RecordToMatch& record, const MatchingInputs& inputs) {
    return resolve(record, inputs, prepareAll(inputs.candidates));
}

namespace matching {

QStringList splitMultiAddress(const QString& text) {
    static const QRegularExpression separator = unicodePattern(QStringLiteral("\\s+[-–/]\\s+"));
    QStringList pieces;
    for (const QString& piece : text.split(separator)) {
        if (!piece.trimmed().isEmpty())
            pieces += piece.trimmed();
    }
    return pieces.size() < 2 ? QStringList{text.trimmed()} : pieces;
}

QStringList compoundVariants(const QString& text) {
    const QString lowered = normalized(text);
    QStringList variants{lowered};
    const QStringList words = wordsOf(lowered);
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        QStringList joined = words;
        joined[i] += joined[i + 1];
        joined.removeAt(i + 1);
        addUnique(variants, joined.join(QLatin1Char(' ')));
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        for (const QString& streetWord : streetWords) {
            const QString& word = words[i];
            if (streetWord.size() < word.size() && word.endsWith(streetWord) &&
                word.size() - streetWord.size() >= 2) {
                QStringList split = words;
                split[i] = word.chopped(streetWord.size()) + QLatin1Char(' ') + streetWord;
                addUnique(variants, split.join(QLatin1Char(' ')));
            }
        }
    }
    return variants;
}

QStringList expandAbbreviations(const QString& text) {
    const QStringList words = wordsOf(normalized(text));
    QStringList variants{words.join(QLatin1Char(' '))};
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (const QStringList* replacements = replacementsOf(words[i])) {
            for (const QString& replacement : *replacements) {
                QStringList replaced = words;
                replaced[i] = replacement;
                variants += replaced.join(QLatin1Char(' '));
            }
        }
    }
    return variants;
}

QStringList allVariants(const QString& text) {
    QStringList variants;
    for (const QString& compound : compoundVariants(text)) {
        for (const QString& expanded : expandAbbreviations(compound))
            addUnique(variants, expanded);
    }
    return variants;
}

bool streetMatch(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    QString left = normalized(a);
    QString right = normalized(b);
    if (left == right)
        return true;
    static const QRegularExpression edgeNumbers = unicodePattern(QStringLiteral("^[0-9]+\\s*|\\s*[0-9]+$"));
    left = left.remove(edgeNumbers).trimmed();
    right = right.remove(edgeNumbers).trimmed();
    if (left.isEmpty() || right.isEmpty())
        return false;
    return left == right || left.contains(right) || right.contains(left);
}

std::pair<QString, std::optional<qint64>> parseStreetAndNumber(const QString& text) {
    static const QRegularExpression streetAndNumber =
        unicodePattern(QStringLiteral("^(.+?)\\s+([0-9]+)\\s*$"));
    const QString lowered = normalized(text);
    const QRegularExpressionMatch match = streetAndNumber.match(lowered);
    if (!match.hasMatch())
        return {lowered, std::nullopt};
    bool ok = false;
    const qint64 number = match.captured(2).toLongLong(&ok);
    if (!ok)
        return {lowered, std::nullopt};
    return {match.captured(1).trimmed(), number};
}

QList<AddressRange> parseAddressRanges(const QString& text) {
    static const QRegularExpression range =
        unicodePattern(QStringLiteral("([a-zåäöé][a-zåäöé ]*?)\\s+([0-9]+)\\s*-\\s*([0-9]+)"));
    QList<AddressRange> ranges;
    auto matches = range.globalMatch(normalized(text));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        qint64 low = match.captured(2).toLongLong();
        qint64 high = match.captured(3).toLongLong();
        if (high < low)
            std::swap(low, high);
        ranges += AddressRange{match.captured(1).trimmed(), low, high};
    }
    return ranges;
}

bool addressRangeMatch(const QString& variant, const PropertyWebsiteRecord& candidate) {
    return rangeHolds(parseStreetAndNumber(variant), prepare(candidate).ranges);
}

QSet<QString> words(const QString& text) {
    static const QRegularExpression separators = unicodePattern(QStringLiteral("[\\s,./;:-]+"));
    QSet<QString> found;
    for (const QString& piece : text.toLower().split(separators)) {
        if (piece.size() >= 2)
            found.insert(piece);
    }
    return found;
}

} // namespace matching
} // namespace vemlok::document_import
