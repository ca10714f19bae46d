#include "presentation/features/admin/users/document_import/address_matching.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

namespace vemlok::document_import {
namespace {

// \s must match every space of Unicode (a no-break space too), while digits stay ASCII.
QRegularExpression unicodePattern(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// Folded text has plain spaces only.
QStringList wordsOf(const QString& foldedText) {
    return foldedText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A list without repeats, in the order of first appearance.
class UniqueTexts final {
public:
    void add(const QString& text) {
        if (!m_seen.contains(text)) {
            m_seen.insert(text);
            m_list += text;
        }
    }
    const QStringList& list() const { return m_list; }

private:
    QSet<QString> m_seen;
    QStringList m_list;
};

const std::array<QString, 12> streetWords{"gatan", "gata", "vägen",  "väg",  "torget",  "plan",
                                          "allén", "allé", "stigen", "stig", "platsen", "plats"};

const QHash<QString, QStringList>& abbreviations() {
    static const QHash<QString, QStringList> table{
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

QString normalized(const QString& text) {
    return matching::folded(text).trimmed();
}

// A fragment of more words than any name or address is prose: it is compared as it is written,
// since its spelling variants would only multiply the work.
constexpr qsizetype mostVariedWords = 12;

QStringList fragmentVariants(const QString& foldedFragment) {
    if (wordsOf(foldedFragment).size() > mostVariedWords)
        return {foldedFragment};
    return matching::allVariants(foldedFragment);
}

// A text with a fingerprint of its neighbouring character pairs: a text can only contain another
// whose pairs it has all, which rules out most comparisons without a search.
struct Text final {
    Text() = default;
    explicit Text(QString value)
        : text(std::move(value)) {
        for (qsizetype i = 0; i + 1 < text.size(); ++i)
            pairs |= quint64(1) << ((text[i].unicode() * 31u + text[i + 1].unicode()) % 64u);
    }
    bool contains(const Text& inner) const {
        return inner.text.size() <= text.size() && (inner.pairs & ~pairs) == 0 && text.contains(inner.text);
    }

    QString text;
    quint64 pairs = 0;
};

QList<Text> texts(const QStringList& values) {
    QList<Text> result;
    result.reserve(values.size());
    for (const QString& value : values)
        result += Text(value);
    return result;
}

bool eitherContains(const Text& a, const Text& b) {
    return !a.text.isEmpty() && !b.text.isEmpty() && (a.contains(b) || b.contains(a));
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The street as the similarity pass compares it: without a flat's designation and without the
// numbers at either end.
Text streetCore(const QString& foldedStreet) {
    const bool hasDigits = std::any_of(foldedStreet.cbegin(), foldedStreet.cend(), isAsciiDigit);
    const QString street = hasDigits ? matching::withoutFlatDesignation(foldedStreet) : foldedStreet;
    QStringView core(street);
    if (!core.isEmpty() && isAsciiDigit(core.front())) {
        while (!core.isEmpty() && isAsciiDigit(core.front()))
            core = core.sliced(1);
        core = core.trimmed();
    }
    if (!core.isEmpty() && isAsciiDigit(core.back())) {
        while (!core.isEmpty() && isAsciiDigit(core.back()))
            core.chop(1);
    }
    return Text(core.trimmed().toString());
}

// One variant of a fragment, with what each pass reads of it.
struct FragmentVariant final {
    Text text;
    Text core;
    std::pair<QString, std::optional<qint64>> streetAndNumber;
};

QString streetOf(const PropertyWebsiteRecord& record) {
    return record.address && record.address->street ? *record.address->street : QString();
}

QList<AddressRange> rangesOf(const PropertyWebsiteRecord& record) {
    QList<AddressRange> ranges;
    for (const QString& text : QStringList{record.name, streetOf(record)} + record.aliases) {
        if (text.contains(QLatin1Char('-')))
            ranges += matching::parseAddressRanges(text);
    }
    return ranges;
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

// A candidate with the texts the containing passes compare, worked out once per matching.
struct PreparedCandidate final {
    const PropertyWebsiteRecord* record = nullptr;
    // The name's variants, then each alias's.
    QList<Text> nameAndAliasVariants;
    QString street;
    Text streetCore;
    QList<AddressRange> ranges;
};

PropertyMatch matchOf(const PropertyWebsiteRecord& record, MatchConfidence confidence) {
    return {.propertyId = record.fingerprint, .propertyName = record.name, .confidence = confidence};
}

// The candidates of one matching with their variants looked up by text, so that the passes of
// equal texts and the word overlap cost no walk over the candidates.
class CandidateIndex final {
public:
    explicit CandidateIndex(const QList<PropertyWebsiteRecord>& records) {
        m_candidates.reserve(records.size());
        for (qsizetype i = 0; i < records.size(); ++i)
            add(i, records[i]);
    }

    std::optional<PropertyMatch> tryMatchFragment(const QString& fragment) const {
        const QString text = normalized(fragment);
        if (text.isEmpty())
            return std::nullopt;
        const QStringList variants = fragmentVariants(text);
        if (const auto found = firstEqual(m_byNameIdOrAlias, variants))
            return found;
        if (const auto found = firstEqual(m_byStreet, variants))
            return found;
        QList<FragmentVariant> prepared;
        prepared.reserve(variants.size());
        for (const QString& variant : variants)
            prepared += {Text(variant), streetCore(variant), matching::parseStreetAndNumber(variant)};
        if (const auto found = firstInRange(prepared))
            return found;
        if (const auto found = firstContaining(prepared))
            return found;
        return firstSimilarStreet(prepared);
    }

    PropertyMatch wordOverlapMatch(const QString& name, const QString& street) const {
        const QSet<QString> recordWords = matching::words(name + QLatin1Char(' ') + street);
        if (recordWords.size() < 2)
            return {};
        QHash<qsizetype, int> scores;
        for (const QString& word : recordWords) {
            for (const qsizetype candidate : m_byWord.value(word))
                ++scores[candidate];
        }
        qsizetype best = -1;
        int bestScore = 0;
        for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
            if (it.value() > bestScore || (it.value() == bestScore && it.key() < best)) {
                best = it.key();
                bestScore = it.value();
            }
        }
        return bestScore >= 2 ? matchOf(*m_candidates[best].record, MatchConfidence::Partial)
                              : PropertyMatch{};
    }

private:
    void add(qsizetype position, const PropertyWebsiteRecord& record) {
        PreparedCandidate candidate{.record = &record, .street = normalized(streetOf(record))};
        const QStringList nameVariants = matching::allVariants(normalized(record.name));
        addTexts(m_byNameIdOrAlias, nameVariants, position);
        addTexts(m_byNameIdOrAlias, {normalized(record.fingerprint)}, position);
        candidate.nameAndAliasVariants = texts(nameVariants);
        for (const QString& alias : record.aliases) {
            const QStringList aliasVariants = matching::allVariants(normalized(alias));
            addTexts(m_byNameIdOrAlias, aliasVariants, position);
            candidate.nameAndAliasVariants += texts(aliasVariants);
        }
        if (!candidate.street.isEmpty()) {
            addTexts(m_byStreet, matching::allVariants(candidate.street), position);
            candidate.streetCore = streetCore(candidate.street);
        }
        candidate.ranges = rangesOf(record);
        if (!candidate.ranges.isEmpty())
            m_withRanges += position;
        for (const QString& word : matching::words(record.name + QLatin1Char(' ') + streetOf(record) +
                                                   QLatin1Char(' ') + record.aliases.join(QLatin1Char(' '))))
            m_byWord[word] += position;
        m_candidates += std::move(candidate);
    }

    // The first candidate keeps a text that later ones share.
    static void addTexts(QHash<QString, qsizetype>& byText, const QStringList& variants,
                         qsizetype candidate) {
        for (const QString& variant : variants) {
            if (!byText.contains(variant))
                byText.insert(variant, candidate);
        }
    }

    std::optional<PropertyMatch> firstEqual(const QHash<QString, qsizetype>& byText,
                                            const QStringList& variants) const {
        qsizetype first = m_candidates.size();
        for (const QString& variant : variants)
            first = std::min(first, byText.value(variant, first));
        if (first == m_candidates.size())
            return std::nullopt;
        return matchOf(*m_candidates[first].record, MatchConfidence::Perfect);
    }

    std::optional<PropertyMatch> firstInRange(const QList<FragmentVariant>& variants) const {
        for (const qsizetype index : m_withRanges) {
            for (const FragmentVariant& variant : variants) {
                if (rangeHolds(variant.streetAndNumber, m_candidates[index].ranges))
                    return matchOf(*m_candidates[index].record, MatchConfidence::Perfect);
            }
        }
        return std::nullopt;
    }

    std::optional<PropertyMatch> firstContaining(const QList<FragmentVariant>& variants) const {
        for (const PreparedCandidate& candidate : m_candidates) {
            for (const Text& name : candidate.nameAndAliasVariants) {
                for (const FragmentVariant& variant : variants) {
                    if (eitherContains(variant.text, name))
                        return matchOf(*candidate.record, MatchConfidence::Partial);
                }
            }
        }
        return std::nullopt;
    }

    std::optional<PropertyMatch> firstSimilarStreet(const QList<FragmentVariant>& variants) const {
        for (const PreparedCandidate& candidate : m_candidates) {
            if (candidate.street.isEmpty())
                continue;
            for (const FragmentVariant& variant : variants) {
                // As `streetMatch` compares them, with the candidate's side worked out once.
                if (variant.text.text == candidate.street ||
                    eitherContains(variant.core, candidate.streetCore))
                    return matchOf(*candidate.record, MatchConfidence::Partial);
            }
        }
        return std::nullopt;
    }

    QList<PreparedCandidate> m_candidates;
    QHash<QString, qsizetype> m_byNameIdOrAlias;
    QHash<QString, qsizetype> m_byStreet;
    QList<qsizetype> m_withRanges;
    QHash<QString, QList<qsizetype>> m_byWord;
};

std::optional<PropertyMatch> ruleMatch(const QString& name, const QString& street,
                                       const MatchingInputs& inputs) {
    if (!inputs.autoRules)
        return std::nullopt;
    for (const ImportMappingRule& rule : inputs.rules) {
        const QString pattern = matching::folded(rule.sourcePattern);
        const QString& text = rule.isAddressRule() ? street : name;
        const bool known = rule.sourceType == QLatin1String("name") || rule.isAddressRule();
        if (known && !text.isEmpty() && text == pattern)
            return PropertyMatch{rule.propertyId, rule.propertyName, MatchConfidence::Perfect};
    }
    return std::nullopt;
}

PropertyMatch resolve(const RecordToMatch& record, const MatchingInputs& inputs,
                      const CandidateIndex& candidates) {
    const QString name = normalized(record.name);
    const QString street = normalized(record.street);
    if (auto byRule = ruleMatch(name, street, inputs))
        return *byRule;
    UniqueTexts fragments;
    if (!name.isEmpty()) {
        for (const QString& piece : matching::splitMultiAddress(record.name.trimmed()))
            fragments.add(piece);
    }
    if (!street.isEmpty()) {
        for (const QString& piece : matching::splitMultiAddress(record.street.trimmed()))
            fragments.add(piece);
    }
    std::optional<PropertyMatch> partial;
    for (const QString& fragment : fragments.list()) {
        const auto found = candidates.tryMatchFragment(fragment);
        if (found && found->confidence == MatchConfidence::Perfect)
            return *found;
        if (found && !partial)
            partial = found;
    }
    if (partial)
        return *partial;
    return candidates.wordOverlapMatch(name, street);
}

} // namespace

QList<PropertyMatch> matchRecords(const QList<RecordToMatch>& records, const MatchingInputs& inputs) {
    const CandidateIndex candidates(inputs.candidates);
    QList<PropertyMatch> matches;
    matches.reserve(records.size());
    for (const RecordToMatch& record : records)
        matches += resolve(record, inputs, candidates);
    return matches;
}

PropertyMatch resolvePropertyMatch(const RecordToMatch& record, const MatchingInputs& inputs) {
    return resolve(record, inputs, CandidateIndex(inputs.candidates));
}

namespace matching {

QString folded(const QString& text) {
    const bool plainAscii = std::all_of(text.cbegin(), text.cend(),
                                        [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
    if (plainAscii)
        return text.toLower();
    const QString composed = text.normalized(QString::NormalizationForm_C).toCaseFolded();
    QString result;
    result.reserve(composed.size());
    for (qsizetype i = 0; i < composed.size(); ++i) {
        char32_t c = composed[i].unicode();
        qsizetype units = 1;
        if (composed[i].isHighSurrogate() && i + 1 < composed.size() && composed[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(composed[i], composed[i + 1]);
            units = 2;
        }
        if (QChar::isSpace(c))
            result += QLatin1Char(' ');
        else if (QChar::category(c) != QChar::Other_Format)
            result.append(composed.constData() + i, units);
        i += units - 1;
    }
    // Folding may decompose a letter again.
    return result.normalized(QString::NormalizationForm_C);
}

QString withoutFlatDesignation(const QString& text) {
    static const QRegularExpression designation = unicodePattern(
        // Also glued to the house number, as a joined variant writes it ("50lgh 3").
        QStringLiteral(
            "[\\s,]*(?<!\\p{L})(?:lgh|lägenhet(?:snummer|snr)?)\\.?(?:\\s*nr\\.?)?\\s*:?\\s*[0-9]+[a-z]?"
            "(?![\\p{L}\\p{N}])"));
    static const QRegularExpression flatNumberAfterHouseNumber =
        unicodePattern(QStringLiteral("\\b([0-9]+[a-z]?)[\\s,]+[0-9]{4}\\b"));
    return QString(text).remove(designation).replace(flatNumberAfterHouseNumber, QStringLiteral("\\1"));
}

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
    UniqueTexts variants;
    variants.add(lowered);
    const QStringList words = wordsOf(lowered);
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        QStringList joined = words;
        joined[i] += joined[i + 1];
        joined.removeAt(i + 1);
        variants.add(joined.join(QLatin1Char(' ')));
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        for (const QString& streetWord : streetWords) {
            const QString& word = words[i];
            if (streetWord.size() < word.size() && word.endsWith(streetWord) &&
                word.size() - streetWord.size() >= 2) {
                QStringList split = words;
                split[i] = word.chopped(streetWord.size()) + QLatin1Char(' ') + streetWord;
                variants.add(split.join(QLatin1Char(' ')));
            }
        }
    }
    return variants.list();
}

QStringList expandAbbreviations(const QString& text) {
    const QStringList words = wordsOf(normalized(text));
    QStringList variants{words.join(QLatin1Char(' '))};
    for (qsizetype i = 0; i < words.size(); ++i) {
        const auto replacements = abbreviations().constFind(words[i]);
        if (replacements != abbreviations().cend()) {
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
    UniqueTexts variants;
    for (const QString& compound : compoundVariants(text)) {
        for (const QString& expanded : expandAbbreviations(compound))
            variants.add(expanded);
    }
    return variants.list();
}

bool streetMatch(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString left = normalized(a);
    const QString right = normalized(b);
    return left == right || eitherContains(streetCore(left), streetCore(right));
}

std::pair<QString, std::optional<qint64>> parseStreetAndNumber(const QString& text) {
    static const QRegularExpression streetAndNumber =
        unicodePattern(QStringLiteral("^(.+?)\\s+([0-9]+)\\s*$"));
    const QString lowered = normalized(withoutFlatDesignation(normalized(text)));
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
    return rangeHolds(parseStreetAndNumber(variant), rangesOf(candidate));
}

QSet<QString> words(const QString& text) {
    const auto separates = [](QChar c) { return c == u' ' || QStringView(u",./;:-").contains(c); };
    QSet<QString> found;
    const QString foldedText = folded(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= foldedText.size(); ++i) {
        if (i == foldedText.size() || separates(foldedText[i])) {
            if (i - start >= 2)
                found.insert(foldedText.sliced(start, i - start));
            start = i + 1;
        }
    }
    return found;
}

} // namespace matching
} // namespace vemlok::document_import
