#include "presentation/features/admin/users/document_import/address_matching.h"

#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <utility>

namespace vemlok::document_import {
namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Both patterns of a flat's designation need one of these; most addresses have none.
bool mayHoldFlatDesignation(QStringView text) {
    qsizetype digits = 0;
    for (const QChar c : text) {
        digits = isAsciiDigit(c) ? digits + 1 : 0;
        if (digits == 4)
            return true;
    }
    return text.contains(QLatin1String("lgh")) || text.contains(QStringLiteral("lägenhet"));
}

// \s must match every space of Unicode (a no-break space too), while digits stay ASCII.
QRegularExpression unicodePattern(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// The characters between words, in folded text.
bool separatesWords(QChar c) {
    switch (c.unicode()) {
    case u' ':
    case u',':
    case u'.':
    case u'/':
    case u';':
    case u':':
    case u'-':
        return true;
    default:
        return false;
    }
}

// Folded text has plain spaces only.
QStringList wordsOf(const QString& foldedText) {
    return foldedText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A list without repeats, in the order of first appearance.
class UniqueTexts final {
public:
    void add(const QString& text) {
        if (contains(text))
            return;
        m_list += text;
        if (!m_seen.isEmpty())
            m_seen.insert(text);
    }
    const QStringList& list() const { return m_list; }

private:
    // A few texts are compared faster than hashed.
    static constexpr qsizetype mostComparedTexts = 16;

    bool contains(const QString& text) {
        if (m_list.size() <= mostComparedTexts)
            return m_list.contains(text);
        if (m_seen.isEmpty())
            m_seen = QSet<QString>(m_list.cbegin(), m_list.cend());
        return m_seen.contains(text);
    }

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

QStringList expandFoldedAbbreviations(const QString& foldedText) {
    const QStringList words = wordsOf(foldedText);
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

// A fragment of more words than any name or address is prose: its joined and split words would only
// multiply the work, so it is compared with single spaces and with its abbreviations, up to a number
// of variants that no address reaches.
constexpr qsizetype mostVariedWords = 12;
constexpr qsizetype mostProseVariants = 64;

QStringList fragmentVariants(const QString& foldedFragment) {
    const QStringList words = wordsOf(foldedFragment);
    if (words.size() <= mostVariedWords)
        return matching::allVariants(foldedFragment);
    QStringList variants = expandFoldedAbbreviations(words.join(QLatin1Char(' ')));
    variants.removeDuplicates();
    return variants.first(std::min(variants.size(), mostProseVariants));
}

bool eitherContains(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && (a.contains(b) || b.contains(a));
}

// The street as the similarity pass compares it: without a flat's designation and without the
// numbers at either end.
QStringView withoutEndNumbers(QStringView core) {
    if (!core.isEmpty() && isAsciiDigit(core.front())) {
        while (!core.isEmpty() && isAsciiDigit(core.front()))
            core = core.sliced(1);
        core = core.trimmed();
    }
    if (!core.isEmpty() && isAsciiDigit(core.back())) {
        while (!core.isEmpty() && isAsciiDigit(core.back()))
            core.chop(1);
    }
    return core.trimmed();
}

QString streetCore(const QString& foldedStreet) {
    const bool hasDigits = std::any_of(foldedStreet.cbegin(), foldedStreet.cend(), isAsciiDigit);
    const QString street = hasDigits ? matching::withoutFlatDesignation(foldedStreet) : foldedStreet;
    return withoutEndNumbers(street).toString();
}

// One variant of a fragment with its street core, as the similarity pass reads it.
struct FragmentVariant final {
    QString text;
    QString core;
};

QString streetOf(const PropertyWebsiteRecord& record) {
    return record.address && record.address->street ? *record.address->street : QString();
}

QList<AddressRange> rangesOf(const PropertyWebsiteRecord& record) {
    QList<AddressRange> ranges;
    const auto add = [&ranges](const QString& text) {
        if (text.contains(QLatin1Char('-')))
            ranges += matching::parseAddressRanges(text);
    };
    add(record.name);
    add(streetOf(record));
    for (const QString& alias : record.aliases)
        add(alias);
    return ranges;
}

using StreetAndNumber = std::pair<QString, std::optional<qint64>>;

// A range is of the same street only when both name it with the same words: a street inside
// another ("Storgatan" in "Västra Storgatan", "Torget" in "Nytorget") may be another street, and
// no list of words in front could tell them apart, so it is at most a suggestion.
bool rangeHolds(const StreetAndNumber& streetAndNumber, const QList<AddressRange>& ranges,
                MatchConfidence grade) {
    const auto& [street, number] = streetAndNumber;
    if (!number || street.isEmpty())
        return false;
    for (const AddressRange& range : ranges) {
        const bool sameStreet =
            grade == MatchConfidence::Perfect ? street == range.street : eitherContains(street, range.street);
        if (sameStreet && range.low <= *number && *number <= range.high)
            return true;
    }
    return false;
}

// A candidate a pass paired, by its position in the inventory.
struct FragmentHit final {
    qsizetype candidate = 0;
    MatchConfidence grade = MatchConfidence::None;
};

// Which candidates one run of the passes may pair: those in the record's town (or of no known
// town), or, once nothing there pairs, only those of another town.
struct TownScope final {
    QString town;
    bool elsewhere = false;
};

// Texts are looked up by a polynomial hash, which adds up over pieces and slides over a text. A hash
// only proposes a candidate; every proposal is checked on the texts themselves, so a collision costs
// a check, never a wrong pairing.
constexpr quint64 hashBase = 0x100000001b3ull;

quint64 hashPower(qsizetype exponent) {
    quint64 result = 1;
    for (quint64 base = hashBase; exponent > 0; exponent >>= 1, base *= base) {
        if (exponent & 1)
            result *= base;
    }
    return result;
}

struct Hash final {
    quint64 value = 0;
    qsizetype length = 0;

    void append(QChar c) {
        value = value * hashBase + c.unicode();
        ++length;
    }
    void append(const Hash& other) {
        value = value * hashPower(other.length) + other.value;
        length += other.length;
    }
};

// Joining or splitting words keeps a text's hash without spaces.
Hash despacedHash(QStringView foldedText) {
    Hash hash;
    for (const QChar c : foldedText) {
        if (c != u' ')
            hash.append(c);
    }
    return hash;
}

QString despaced(QStringView foldedText) {
    QString result;
    result.reserve(foldedText.size());
    for (const QChar c : foldedText) {
        if (c != u' ')
            result += c;
    }
    return result;
}

bool isPrintableAscii(QStringView text) {
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// Folding a Latin-1 text again changes nothing, so the variants' words are its own words.
bool isLatin1(QStringView text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xff; });
}

// A stored text folded and trimmed; printable ASCII only needs lower case and is not copied.
class FoldedText final {
public:
    explicit FoldedText(const QString& text) {
        if (!isPrintableAscii(text)) {
            m_folded = normalized(text);
            m_view = m_folded;
            return;
        }
        m_ascii.resize(text.size());
        std::transform(text.cbegin(), text.cend(), m_ascii.begin(),
                       [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; });
        m_view = QStringView(m_ascii.data(), m_ascii.size()).trimmed();
    }
    FoldedText(const FoldedText&) = delete;
    FoldedText& operator=(const FoldedText&) = delete;

    QStringView view() const { return m_view; }

private:
    QVarLengthArray<QChar, 128> m_ascii;
    QString m_folded;
    QStringView m_view;
};

qsizetype longestAbbreviationKey() {
    static const qsizetype longest = [] {
        qsizetype result = 0;
        for (auto it = abbreviations().cbegin(); it != abbreviations().cend(); ++it)
            result = std::max(result, it.key().size());
        return result;
    }();
    return longest;
}

bool isAbbreviationKey(QStringView word) {
    static const QStringList keys = abbreviations().keys();
    if (word.size() > longestAbbreviationKey())
        return false;
    return std::any_of(keys.cbegin(), keys.cend(),
                       [word](const QString& key) { return key.size() == word.size() && key == word; });
}

bool isAbbreviationKey(QStringView first, QStringView second) {
    if (first.size() + second.size() > longestAbbreviationKey())
        return false;
    return isAbbreviationKey(QString(first.toString().append(second)));
}

// The words an abbreviation variant may have replaced by `word`.
const QStringList* abbreviatedWords(QStringView word) {
    static const QList<std::pair<QString, QStringList>> table = [] {
        QHash<QString, QStringList> byReplacement;
        for (auto it = abbreviations().cbegin(); it != abbreviations().cend(); ++it) {
            for (const QString& replacement : it.value())
                byReplacement[replacement] += it.key();
        }
        QList<std::pair<QString, QStringList>> result;
        for (auto it = byReplacement.cbegin(); it != byReplacement.cend(); ++it)
            result += {it.key(), it.value()};
        return result;
    }();
    for (const auto& [replacement, words] : table) {
        if (replacement == word)
            return &words;
    }
    return nullptr;
}

// The words of a folded text between its spaces, without copies.
class SpacedWords final {
public:
    explicit SpacedWords(QStringView text) {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u' ') {
                if (i > start)
                    m_words.append(text.sliced(start, i - start));
                start = i + 1;
            }
        }
    }
    qsizetype size() const { return m_words.size(); }
    QStringView operator[](qsizetype i) const { return m_words[i]; }

private:
    QVarLengthArray<QStringView, 16> m_words;
};

// Whether every variant of a folded Latin-1 text keeps its despaced form: no word of its
// compound variants has an abbreviation.
bool variantsKeepDespacedForm(QStringView text) {
    if (!isLatin1(text))
        return false;
    const SpacedWords words(text);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (isAbbreviationKey(words[i]))
            return false;
        if (i + 1 < words.size() && isAbbreviationKey(words[i], words[i + 1]))
            return false;
        for (const QString& streetWord : streetWords) {
            const QStringView word = words[i];
            if (streetWord.size() < word.size() && word.back() == streetWord.back() &&
                word.endsWith(streetWord) && word.size() - streetWord.size() >= 2 &&
                (isAbbreviationKey(streetWord) || isAbbreviationKey(word.chopped(streetWord.size()))))
                return false;
        }
    }
    return true;
}

// The hashes under which a stored text with a variant equal to `variant` was indexed: the variant's
// despaced hash, and that hash with one word put back to a word it abbreviates or spells out.
void addEqualityKeys(QStringView variant, QList<quint64>& keys) {
    const SpacedWords words(variant);
    QVarLengthArray<Hash, 16> before(words.size() + 1);
    QVarLengthArray<Hash, 16> after(words.size() + 1);
    for (qsizetype i = 0; i < words.size(); ++i) {
        before[i + 1] = before[i];
        before[i + 1].append(despacedHash(words[i]));
    }
    for (qsizetype i = words.size(); i-- > 0;) {
        after[i] = despacedHash(words[i]);
        after[i].append(after[i + 1]);
    }
    keys += before[words.size()].value;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (const QStringList* replaced = abbreviatedWords(words[i])) {
            for (const QString& word : *replaced) {
                Hash key = before[i];
                key.append(despacedHash(word));
                key.append(after[i + 1]);
                keys += key.value;
            }
        }
    }
}

// Candidate positions by key, each key's positions in the order they were added (ascending);
// sealed once filled. An open-addressing table heads a chain of entries per key.
class Postings final {
public:
    void add(quint64 key, qsizetype candidate) { m_entries.append({key, candidate, -1}); }

    void seal() {
        qsizetype capacity = 16;
        while (capacity < 2 * m_entries.size())
            capacity *= 2;
        m_slots.fill({0, -1}, capacity);
        for (qsizetype entry = m_entries.size(); entry-- > 0;) {
            Slot& slot = m_slots[slotOf(m_entries[entry].key)];
            if (slot.first == -1)
                slot.key = m_entries[entry].key;
            m_entries[entry].next = slot.first;
            slot.first = entry;
        }
    }

    // Offers the candidates of `key` in order, until `offer` declines further ones.
    template <typename Offer>
    void offer(quint64 key, Offer&& offer) const {
        if (m_slots.isEmpty())
            return;
        qsizetype previous = -1;
        for (qsizetype entry = m_slots[slotOf(key)].first; entry != -1; entry = m_entries[entry].next) {
            const qsizetype candidate = m_entries[entry].candidate;
            if (candidate != previous && !offer(candidate))
                return;
            previous = candidate;
        }
    }

private:
    struct Entry final {
        quint64 key;
        qsizetype candidate;
        qsizetype next;
    };
    struct Slot final {
        quint64 key;
        qsizetype first;
    };

    // The slot holding `key`, or the empty slot where it belongs.
    qsizetype slotOf(quint64 key) const {
        const qsizetype mask = m_slots.size() - 1;
        qsizetype slot = qsizetype(((key ^ (key >> 31)) * 0x9e3779b97f4a7c15ull) >> 20) & mask;
        while (m_slots[slot].first != -1 && m_slots[slot].key != key)
            slot = (slot + 1) & mask;
        return slot;
    }

    QList<Entry> m_entries;
    QList<Slot> m_slots;
};

// The first candidate in inventory order that a check confirms, among the candidates offered.
template <typename Check>
class FirstConfirmed final {
public:
    explicit FirstConfirmed(Check check)
        : m_check(std::move(check)) {}

    // Whether later candidates of the same ascending list are still of interest.
    bool operator()(qsizetype candidate) {
        if (beyond(candidate))
            return false;
        if (m_rejected.contains(candidate))
            return true;
        if (m_check(candidate)) {
            m_first = candidate;
            return false;
        }
        m_rejected.insert(candidate);
        return true;
    }
    bool beyond(qsizetype candidate) const { return m_first && candidate >= *m_first; }
    std::optional<qsizetype> first() const { return m_first; }

private:
    Check m_check;
    std::optional<qsizetype> m_first;
    QSet<qsizetype> m_rejected;
};

// Despaced texts of the candidates, found by containment either way: a text inside the query by
// hashing the query's pieces of the texts' lengths, a text around the query among the texts that
// hold the query's rarest sequence of three characters.
class ContainmentIndex final {
public:
    // Candidates come in ascending order; the text is kept without its spaces.
    void add(qsizetype candidate, QStringView foldedText) {
        const qsizetype start = qsizetype(m_characters.size());
        Hash hash;
        for (const QChar c : foldedText) {
            if (c != u' ') {
                m_characters.push_back(c);
                hash.append(c);
            }
        }
        if (hash.length == 0)
            return;
        m_texts.append({candidate, start, hash.length});
        m_byHash.add(hash.value, candidate);
        const auto length = std::lower_bound(m_lengths.begin(), m_lengths.end(), hash.length);
        if (length == m_lengths.end() || *length != hash.length)
            m_lengths.insert(length, hash.length);
    }

    void seal() {
        m_byHash.seal();
        m_bucketStarts.fill(0, bucketCount + 1);
        qsizetype* starts = m_bucketStarts.data();
        forEachTrigram([starts](qsizetype, quint32 bucket) { ++starts[bucket + 1]; });
        for (qsizetype bucket = 0; bucket < bucketCount; ++bucket)
            starts[bucket + 1] += starts[bucket];
        QList<qsizetype> filled(m_bucketStarts.cbegin(), m_bucketStarts.cend() - 1);
        m_bucketTexts.resize(m_bucketStarts.last());
        qsizetype* texts = m_bucketTexts.data();
        qsizetype* next = filled.data();
        forEachTrigram([texts, next](qsizetype text, quint32 bucket) { texts[next[bucket]++] = text; });
    }

    template <typename Confirmed>
    void offerRelated(QStringView query, Confirmed& confirmed) const {
        offerContained(query, confirmed);
        offerContaining(query, confirmed);
    }

private:
    static constexpr quint32 bucketCount = 1u << 16;

    struct Text final {
        qsizetype candidate;
        qsizetype start;
        qsizetype length;
    };

    static quint32 bucketOf(const QChar* trigram) {
        quint32 hash = trigram[0].unicode() * 0x9e3779b1u ^ trigram[1].unicode() * 0x85ebca77u ^
                       trigram[2].unicode() * 0xc2b2ae3du;
        hash ^= hash >> 15;
        return hash & (bucketCount - 1);
    }

    template <typename Visit>
    void forEachTrigram(Visit&& visit) const {
        for (qsizetype text = 0; text < m_texts.size(); ++text) {
            const QChar* characters = m_characters.data() + m_texts[text].start;
            for (qsizetype i = 0; i + 3 <= m_texts[text].length; ++i)
                visit(text, bucketOf(characters + i));
        }
    }

    QStringView textAt(qsizetype text) const {
        return QStringView(m_characters.data() + m_texts[text].start, m_texts[text].length);
    }

    template <typename Confirmed>
    void offerContained(QStringView query, Confirmed& confirmed) const {
        QVarLengthArray<quint64, 64> prefixes(query.size() + 1);
        prefixes[0] = 0;
        for (qsizetype i = 0; i < query.size(); ++i)
            prefixes[i + 1] = prefixes[i] * hashBase + query[i].unicode();
        for (const qsizetype length : m_lengths) {
            if (length > query.size())
                break;
            const quint64 power = hashPower(length);
            for (qsizetype start = 0; start + length <= query.size(); ++start)
                m_byHash.offer(prefixes[start + length] - prefixes[start] * power, confirmed);
        }
    }

    template <typename Confirmed>
    void offerContaining(QStringView query, Confirmed& confirmed) const {
        const auto offer = [&](qsizetype text) {
            const qsizetype candidate = m_texts[text].candidate;
            if (confirmed.beyond(candidate))
                return false;
            return m_texts[text].length < query.size() || !textAt(text).contains(query) ||
                   confirmed(candidate);
        };
        if (query.size() < 3) {
            for (qsizetype text = 0; text < m_texts.size() && offer(text); ++text) {
            }
            return;
        }
        quint32 rarest = bucketOf(query.data());
        for (qsizetype i = 1; i + 3 <= query.size(); ++i) {
            const quint32 bucket = bucketOf(query.data() + i);
            if (bucketSize(bucket) < bucketSize(rarest))
                rarest = bucket;
        }
        for (qsizetype entry = m_bucketStarts[rarest];
             entry < m_bucketStarts[rarest + 1] && offer(m_bucketTexts[entry]); ++entry) {
        }
    }

    qsizetype bucketSize(quint32 bucket) const { return m_bucketStarts[bucket + 1] - m_bucketStarts[bucket]; }

    std::vector<QChar> m_characters;
    QList<Text> m_texts;
    Postings m_byHash;
    QList<qsizetype> m_lengths;
    QList<qsizetype> m_bucketStarts;
    QList<qsizetype> m_bucketTexts;
};

bool sharesVariant(const QStringList& variants, const QString& foldedText) {
    // A folded Latin-1 text with single spaces is its own first variant.
    if (variants.contains(foldedText) && isLatin1(foldedText) && !foldedText.contains(QLatin1String("  ")))
        return true;
    const QStringList own = matching::allVariants(foldedText);
    return std::any_of(own.cbegin(), own.cend(),
                       [&variants](const QString& v) { return variants.contains(v); });
}

bool containsEitherWay(const QStringList& variants, const QString& foldedText) {
    for (const QString& own : matching::allVariants(foldedText)) {
        for (const QString& variant : variants) {
            if (eitherContains(variant, own))
                return true;
        }
    }
    return false;
}

QString candidateWordText(const PropertyWebsiteRecord& record) {
    return record.name + QLatin1Char(' ') + streetOf(record) + QLatin1Char(' ') +
           record.aliases.join(QLatin1Char(' '));
}

// A variant containing or contained in a text keeps that when both lose their spaces.
void addContainmentTexts(ContainmentIndex& index, const QString& text, qsizetype candidate) {
    const FoldedText folded(text);
    if (variantsKeepDespacedForm(folded.view())) {
        index.add(candidate, folded.view());
        return;
    }
    for (const QString& variant : matching::allVariants(folded.view().toString()))
        index.add(candidate, variant);
}

ContainmentIndex namesAndAliasesOf(const QList<PropertyWebsiteRecord>& records) {
    ContainmentIndex index;
    for (qsizetype i = 0; i < records.size(); ++i) {
        addContainmentTexts(index, records[i].name, i);
        for (const QString& alias : records[i].aliases)
            addContainmentTexts(index, alias, i);
    }
    index.seal();
    return index;
}

ContainmentIndex streetCoresOf(const QList<PropertyWebsiteRecord>& records) {
    ContainmentIndex index;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const FoldedText street(streetOf(records[i]));
        if (street.view().isEmpty())
            continue;
        if (mayHoldFlatDesignation(street.view()))
            index.add(i, streetCore(street.view().toString()));
        else
            index.add(i, withoutEndNumbers(street.view()));
    }
    index.seal();
    return index;
}

// The words of `matching::words`, hashed. Latin-1 folds letter by letter, so its parts are folded
// one by one, plain ASCII without a copy.
void addWords(Postings& byWord, const PropertyWebsiteRecord& record, qsizetype candidate) {
    const QString street = streetOf(record);
    const bool latin1 = isLatin1(record.name) && isLatin1(street) &&
                        std::all_of(record.aliases.cbegin(), record.aliases.cend(),
                                    [](const QString& alias) { return isLatin1(alias); });
    if (!latin1) {
        for (const QString& word : matching::words(candidateWordText(record)))
            byWord.add(despacedHash(word).value, candidate);
        return;
    }
    const auto addPart = [&byWord, candidate](const QString& part) {
        const FoldedText folded(part);
        Hash word;
        for (const QChar c : folded.view()) {
            if (separatesWords(c)) {
                if (word.length >= 2)
                    byWord.add(word.value, candidate);
                word = {};
            } else {
                word.append(c);
            }
        }
        if (word.length >= 2)
            byWord.add(word.value, candidate);
    };
    addPart(record.name);
    addPart(street);
    for (const QString& alias : record.aliases)
        addPart(alias);
}

Postings wordPostingsOf(const QList<PropertyWebsiteRecord>& records) {
    Postings byWord;
    for (qsizetype i = 0; i < records.size(); ++i)
        addWords(byWord, records[i], i);
    byWord.seal();
    return byWord;
}

QList<std::pair<qsizetype, QList<AddressRange>>>
candidateRangesOf(const QList<PropertyWebsiteRecord>& records) {
    QList<std::pair<qsizetype, QList<AddressRange>>> result;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (QList<AddressRange> ranges = rangesOf(records[i]); !ranges.isEmpty())
            result.append({i, std::move(ranges)});
    }
    return result;
}

// The indexes of the passes after the equal texts: records that reach one mostly reach all, so
// they are built together, side by side on the worker pool.
struct LaterIndexes final {
    explicit LaterIndexes(const QList<PropertyWebsiteRecord>& records) {
        QFuture<void> names =
            QtConcurrent::run([this, &records] { namesAndAliases = namesAndAliasesOf(records); });
        QFuture<void> cores = QtConcurrent::run([this, &records] { streetCores = streetCoresOf(records); });
        QFuture<void> words = QtConcurrent::run([this, &records] { byWord = wordPostingsOf(records); });
        ranges = candidateRangesOf(records);
        names.waitForFinished();
        cores.waitForFinished();
        words.waitForFinished();
    }

    QList<std::pair<qsizetype, QList<AddressRange>>> ranges;
    ContainmentIndex namesAndAliases;
    ContainmentIndex streetCores;
    Postings byWord;
};

// The candidates of one matching, indexed so that no pass walks every candidate: texts are looked
// up by hash and each hit is confirmed the way the pass compares. The indexes of the later passes
// are built when a record first reaches them. Records may be matched on several threads at once.
class CandidateIndex final {
public:
    explicit CandidateIndex(const QList<PropertyWebsiteRecord>& records)
        : m_records(records) {
        QFuture<void> streets = QtConcurrent::run([this] {
            for (qsizetype i = 0; i < m_records.size(); ++i)
                addEqualText(m_byStreet, streetOf(m_records[i]), i);
            m_byStreet.seal();
        });
        for (qsizetype i = 0; i < records.size(); ++i) {
            const PropertyWebsiteRecord& record = records[i];
            addEqualText(m_byNameIdOrAlias, record.name, i);
            addEqualText(m_byNameIdOrAlias, record.fingerprint, i);
            for (const QString& alias : record.aliases)
                addEqualText(m_byNameIdOrAlias, alias, i);
        }
        m_byNameIdOrAlias.seal();
        for (qsizetype i = 0; i < records.size(); ++i) {
            const PropertyAddress* address = records[i].address ? &*records[i].address : nullptr;
            m_towns += address && address->city ? normalized(*address->city) : QString();
            if (!m_byFingerprint.contains(records[i].fingerprint))
                m_byFingerprint.insert(records[i].fingerprint, i);
        }
        streets.waitForFinished();
    }

    const PropertyWebsiteRecord& record(qsizetype candidate) const { return m_records[candidate]; }

    // The first candidate with the id; -1 for a property outside the inventory.
    qsizetype candidateOf(const QString& fingerprint) const { return m_byFingerprint.value(fingerprint, -1); }

    bool admits(qsizetype candidate, const TownScope& scope) const {
        const QString& own = m_towns[candidate];
        if (scope.town.isEmpty() || own.isEmpty())
            return !scope.elsewhere;
        return (own == scope.town) != scope.elsewhere;
    }

    std::optional<FragmentHit> tryMatchFragment(const QString& fragment, const TownScope& scope) const {
        const QString text = normalized(fragment);
        if (text.isEmpty())
            return std::nullopt;
        const QStringList variants = fragmentVariants(text);
        QList<quint64> keys;
        for (const QString& variant : variants)
            addEqualityKeys(variant, keys);
        const auto hit = [](std::optional<qsizetype> found, MatchConfidence grade) {
            return found ? std::optional<FragmentHit>(FragmentHit{*found, grade}) : std::nullopt;
        };
        if (const auto found = firstEqualNameIdOrAlias(keys, variants, scope))
            return hit(found, MatchConfidence::Perfect);
        if (const auto found = firstEqualStreet(keys, variants, scope))
            return hit(found, MatchConfidence::Perfect);
        // The street passes read the fragment without a flat's designation, taken off before the
        // variants are made: a joined variant would glue it to the house number ("25algh 3"), where
        // it reads as a street and its number as a house number.
        const QString street = normalized(matching::withoutFlatDesignation(text));
        const QStringList streetVariants = street == text     ? variants
                                           : street.isEmpty() ? QStringList()
                                                              : fragmentVariants(street);
        const QList<StreetAndNumber> numbered = numberedStreets(streetVariants);
        if (const auto found = firstInRange(numbered, MatchConfidence::Perfect, scope))
            return hit(found, MatchConfidence::Perfect);
        // A flat's building is the likeliest suggestion, though the flat may be a property of its own.
        if (street != text && !streetVariants.isEmpty()) {
            QList<quint64> streetKeys;
            for (const QString& variant : streetVariants)
                addEqualityKeys(variant, streetKeys);
            if (const auto found = firstEqualStreet(streetKeys, streetVariants, scope))
                return hit(found, MatchConfidence::Partial);
        }
        if (const auto found = firstContaining(variants, scope))
            return hit(found, MatchConfidence::Partial);
        if (const auto found = firstSimilarStreet(streetVariants, scope))
            return hit(found, MatchConfidence::Partial);
        return hit(firstInRange(numbered, MatchConfidence::Partial, scope), MatchConfidence::Partial);
    }

    // The grade the passes give the fragment with this one candidate.
    MatchConfidence gradeWith(const QString& fragment, qsizetype candidate) const {
        const QString text = normalized(fragment);
        if (text.isEmpty())
            return MatchConfidence::None;
        const PropertyWebsiteRecord& record = m_records[candidate];
        const QStringList variants = fragmentVariants(text);
        const QString ownStreet = normalized(streetOf(record));
        if (equalsNameIdOrAlias(candidate, variants) ||
            (!ownStreet.isEmpty() && sharesVariant(variants, ownStreet)))
            return MatchConfidence::Perfect;
        const QString street = normalized(matching::withoutFlatDesignation(text));
        const QStringList streetVariants = street == text     ? variants
                                           : street.isEmpty() ? QStringList()
                                                              : fragmentVariants(street);
        const QList<AddressRange> ranges = rangesOf(record);
        const auto inRange = [&](MatchConfidence grade) {
            return !ranges.isEmpty() &&
                   std::any_of(streetVariants.cbegin(), streetVariants.cend(), [&](const QString& variant) {
                       return rangeHolds(matching::parseStreetAndNumber(variant), ranges, grade);
                   });
        };
        if (inRange(MatchConfidence::Perfect))
            return MatchConfidence::Perfect;
        const QString ownCore = streetCore(ownStreet);
        const bool similarStreet =
            !ownStreet.isEmpty() &&
            std::any_of(streetVariants.cbegin(), streetVariants.cend(), [&](const QString& variant) {
                return variant == ownStreet || eitherContains(streetCore(variant), ownCore);
            });
        const bool containsNameOrAlias =
            containsEitherWay(variants, normalized(record.name)) ||
            std::any_of(record.aliases.cbegin(), record.aliases.cend(), [&variants](const QString& alias) {
                return containsEitherWay(variants, normalized(alias));
            });
        return similarStreet || containsNameOrAlias || inRange(MatchConfidence::Partial)
                   ? MatchConfidence::Partial
                   : MatchConfidence::None;
    }

    // Every candidate whose name, id or alias equals the fragment, in inventory order.
    QList<qsizetype> equalNamesIdsOrAliases(const QString& fragment, const TownScope& scope) const {
        const QString text = normalized(fragment);
        QList<qsizetype> found;
        if (text.isEmpty())
            return found;
        const QStringList variants = fragmentVariants(text);
        QList<quint64> keys;
        for (const QString& variant : variants)
            addEqualityKeys(variant, keys);
        QSet<qsizetype> offered;
        for (const quint64 key : keys) {
            m_byNameIdOrAlias.offer(key, [&](qsizetype candidate) {
                if (!offered.contains(candidate)) {
                    offered.insert(candidate);
                    if (admits(candidate, scope) && equalsNameIdOrAlias(candidate, variants))
                        found += candidate;
                }
                return true;
            });
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::optional<FragmentHit> wordOverlapMatch(const QString& name, const QString& street,
                                                const TownScope& scope) const {
        const QSet<QString> recordWords = matching::words(name + QLatin1Char(' ') + street);
        if (recordWords.size() < 2)
            return std::nullopt;
        const Postings& byWord = later().byWord;
        QHash<qsizetype, int> bounds;
        for (const QString& word : recordWords) {
            byWord.offer(despacedHash(word).value, [&bounds](qsizetype candidate) {
                ++bounds[candidate];
                return true;
            });
        }
        // A hash count is at least the candidate's score, so scores are worked out from the highest
        // count down until no lower count can reach the best score.
        QList<std::pair<int, qsizetype>> byBound;
        byBound.reserve(bounds.size());
        for (auto it = bounds.cbegin(); it != bounds.cend(); ++it) {
            if (admits(it.key(), scope))
                byBound += {-it.value(), it.key()};
        }
        std::sort(byBound.begin(), byBound.end());
        qsizetype best = -1;
        int bestScore = 0;
        for (const auto& [negativeBound, candidate] : byBound) {
            if (-negativeBound < std::max(bestScore, 2))
                break;
            if (-negativeBound == bestScore && candidate > best)
                continue;
            const int score = wordScore(recordWords, m_records[candidate]);
            if (score > bestScore || (score == bestScore && candidate < best)) {
                best = candidate;
                bestScore = score;
            }
        }
        if (bestScore < 2)
            return std::nullopt;
        return FragmentHit{best, MatchConfidence::Partial};
    }

private:
    static int wordScore(const QSet<QString>& recordWords, const PropertyWebsiteRecord& record) {
        const QSet<QString> own = matching::words(candidateWordText(record));
        return int(std::count_if(recordWords.cbegin(), recordWords.cend(),
                                 [&own](const QString& word) { return own.contains(word); }));
    }

    // Every text equal to a variant of a stored text is found under one of its equality keys: a
    // Latin-1 text under its despaced hash, any other under the despaced hash of each variant.
    static void addEqualText(Postings& byText, const QString& text, qsizetype candidate) {
        const FoldedText folded(text);
        if (folded.view().isEmpty())
            return;
        byText.add(despacedHash(folded.view()).value, candidate);
        if (isLatin1(folded.view()))
            return;
        for (const QString& variant : matching::allVariants(folded.view().toString()))
            byText.add(despacedHash(variant).value, candidate);
    }

    bool equalsNameIdOrAlias(qsizetype candidate, const QStringList& variants) const {
        const PropertyWebsiteRecord& record = m_records[candidate];
        return variants.contains(normalized(record.fingerprint)) ||
               sharesVariant(variants, normalized(record.name)) ||
               std::any_of(record.aliases.cbegin(), record.aliases.cend(), [&variants](const QString& alias) {
                   return sharesVariant(variants, normalized(alias));
               });
    }

    std::optional<qsizetype> firstEqualNameIdOrAlias(const QList<quint64>& keys, const QStringList& variants,
                                                     const TownScope& scope) const {
        FirstConfirmed confirmed([this, &variants, &scope](qsizetype candidate) {
            return admits(candidate, scope) && equalsNameIdOrAlias(candidate, variants);
        });
        for (const quint64 key : keys)
            m_byNameIdOrAlias.offer(key, confirmed);
        return confirmed.first();
    }

    std::optional<qsizetype> firstEqualStreet(const QList<quint64>& keys, const QStringList& variants,
                                              const TownScope& scope) const {
        FirstConfirmed confirmed([this, &variants, &scope](qsizetype candidate) {
            if (!admits(candidate, scope))
                return false;
            const QString street = normalized(streetOf(m_records[candidate]));
            return !street.isEmpty() && sharesVariant(variants, street);
        });
        for (const quint64 key : keys)
            m_byStreet.offer(key, confirmed);
        return confirmed.first();
    }

    // The variants that end in a house number, read only while some candidate has a range.
    QList<StreetAndNumber> numberedStreets(const QStringList& variants) const {
        QList<StreetAndNumber> numbered;
        if (later().ranges.isEmpty())
            return numbered;
        for (const QString& variant : variants) {
            StreetAndNumber streetAndNumber = matching::parseStreetAndNumber(variant);
            if (streetAndNumber.second && !streetAndNumber.first.isEmpty())
                numbered += std::move(streetAndNumber);
        }
        return numbered;
    }

    std::optional<qsizetype> firstInRange(const QList<StreetAndNumber>& numbered, MatchConfidence grade,
                                          const TownScope& scope) const {
        if (numbered.isEmpty())
            return std::nullopt;
        for (const auto& [candidate, ranges] : later().ranges) {
            if (!admits(candidate, scope))
                continue;
            for (const StreetAndNumber& streetAndNumber : numbered) {
                if (rangeHolds(streetAndNumber, ranges, grade))
                    return candidate;
            }
        }
        return std::nullopt;
    }

    std::optional<qsizetype> firstContaining(const QStringList& variants, const TownScope& scope) const {
        FirstConfirmed confirmed([this, &variants, &scope](qsizetype candidate) {
            if (!admits(candidate, scope))
                return false;
            const PropertyWebsiteRecord& record = m_records[candidate];
            return containsEitherWay(variants, normalized(record.name)) ||
                   std::any_of(record.aliases.cbegin(), record.aliases.cend(),
                               [&variants](const QString& alias) {
                                   return containsEitherWay(variants, normalized(alias));
                               });
        });
        for (const QString& variant : variants)
            later().namesAndAliases.offerRelated(despaced(variant), confirmed);
        return confirmed.first();
    }

    std::optional<qsizetype> firstSimilarStreet(const QStringList& variants, const TownScope& scope) const {
        QList<FragmentVariant> prepared;
        prepared.reserve(variants.size());
        for (const QString& variant : variants)
            prepared += {variant, streetCore(variant)};
        // As `streetMatch` compares them.
        FirstConfirmed confirmed([this, &prepared, &scope](qsizetype candidate) {
            if (!admits(candidate, scope))
                return false;
            const QString street = normalized(streetOf(m_records[candidate]));
            if (street.isEmpty())
                return false;
            const QString core = streetCore(street);
            return std::any_of(prepared.cbegin(), prepared.cend(), [&](const FragmentVariant& variant) {
                return variant.text == street || eitherContains(variant.core, core);
            });
        });
        for (const FragmentVariant& variant : prepared) {
            m_byStreet.offer(despacedHash(variant.text).value, confirmed);
            if (!variant.core.isEmpty())
                later().streetCores.offerRelated(despaced(variant.core), confirmed);
        }
        return confirmed.first();
    }

    const LaterIndexes& later() const {
        std::call_once(m_laterBuilt, [this] { m_later = std::make_unique<LaterIndexes>(m_records); });
        return *m_later;
    }

    const QList<PropertyWebsiteRecord>& m_records;
    Postings m_byNameIdOrAlias;
    Postings m_byStreet;
    QStringList m_towns;
    QHash<QString, qsizetype> m_byFingerprint;
    mutable std::once_flag m_laterBuilt;
    mutable std::unique_ptr<LaterIndexes> m_later;
};

// What one of a record's texts pairs, and which property it is about.
struct Proposal final {
    // -1 for a rule's property outside the inventory.
    qsizetype candidate = -1;
    QString propertyId;
    QString propertyName;
    MatchConfidence grade = MatchConfidence::None;
    bool byRule = false;
};

// One record paired within one town scope. Its name and its street are read apart: a pairing is
// certain only when both name the same property, for a flat's designation or an alias may be
// another building's while the street says which building is meant. A text that is empty, or a name
// that pairs no property at all, does not stand against the other.
class RecordPairing final {
public:
    RecordPairing(const RecordToMatch& record, const MatchingInputs& inputs, const CandidateIndex& candidates,
                  TownScope scope)
        : m_inputs(inputs)
        , m_candidates(candidates)
        , m_scope(std::move(scope))
        , m_name(normalized(record.name))
        , m_street(normalized(record.street))
        , m_nameFragments(fragmentsOf(m_name, record.name))
        , m_streetFragments(fragmentsOf(m_street, record.street)) {}

    PropertyMatch resolve() const {
        const std::optional<Proposal> nameRule = ruleFor(m_name, false);
        const std::optional<Proposal> streetRule = ruleFor(m_street, true);
        const auto [nameCertain, namePartial] = pairsOf(m_nameFragments, nameRule);
        const auto [streetCertain, streetPartial] = pairsOf(m_streetFragments, streetRule);
        // What the street pairs for certain by itself; a street the passes paired may teach its rule.
        const std::optional<Proposal> streetAlone =
            streetCertain.isEmpty() ? std::nullopt : std::optional<Proposal>(streetCertain.first());
        const auto certain = [&](const Proposal& proposal) {
            const bool streetIsOwn =
                streetAlone && !streetAlone->byRule && streetAlone->propertyId == proposal.propertyId;
            return PropertyMatch{.propertyId = proposal.propertyId,
                                 .propertyName = proposal.propertyName,
                                 .confidence = MatchConfidence::Perfect,
                                 .byRule = proposal.byRule,
                                 .teaches = streetIsOwn ? Teaches::Street : Teaches::Nothing};
        };
        for (const Proposal& proposal : nameCertain) {
            if (m_street.isEmpty() ||
                supports(m_streetFragments, streetRule, proposal, MatchConfidence::Perfect))
                return certain(proposal);
        }
        const bool namePairsNothing = nameCertain.isEmpty() && !namePartial;
        if (streetAlone &&
            (namePairsNothing || supports(m_nameFragments, nameRule, *streetAlone, MatchConfidence::Partial)))
            return certain(*streetAlone);
        // The suggestion: the building the street names, else what the name names, nearest the street first.
        if (streetAlone)
            return suggested(*streetAlone);
        for (const Proposal& proposal : nameCertain) {
            if (supports(m_streetFragments, streetRule, proposal, MatchConfidence::Partial))
                return suggested(proposal);
        }
        for (const std::optional<Proposal>& suggestion :
             {nameCertain.isEmpty() ? std::nullopt : std::optional<Proposal>(nameCertain.first()),
              namePartial, streetPartial}) {
            if (suggestion)
                return suggested(*suggestion);
        }
        if (const auto overlap = m_candidates.wordOverlapMatch(m_name, m_street, m_scope))
            return suggested(proposalOf(*overlap));
        return {};
    }

private:
    // Pieces of a text in order, without repeats; none for an empty text.
    static QStringList fragmentsOf(const QString& foldedText, const QString& text) {
        if (foldedText.isEmpty())
            return {};
        UniqueTexts fragments;
        for (const QString& piece : matching::splitMultiAddress(text.trimmed()))
            fragments.add(piece);
        return fragments.list();
    }

    static PropertyMatch suggested(const Proposal& proposal) {
        return {.propertyId = proposal.propertyId,
                .propertyName = proposal.propertyName,
                .confidence = MatchConfidence::Partial,
                .byRule = proposal.byRule};
    }

    Proposal proposalOf(const FragmentHit& hit) const {
        const PropertyWebsiteRecord& record = m_candidates.record(hit.candidate);
        return {hit.candidate, record.fingerprint, record.name, hit.grade, false};
    }

    // The first saved rule of the kind whose pattern is the text, while the switch is on; a rule
    // for a property of the inventory counts only while that property is within the scope.
    std::optional<Proposal> ruleFor(const QString& text, bool address) const {
        if (!m_inputs.autoRules || text.isEmpty())
            return std::nullopt;
        for (const ImportMappingRule& rule : m_inputs.rules) {
            const bool kind = address ? rule.isAddressRule() : rule.sourceType == QLatin1String("name");
            if (!kind || text != matching::folded(rule.sourcePattern))
                continue;
            const qsizetype candidate = m_candidates.candidateOf(rule.propertyId);
            if (candidate < 0 ? m_scope.elsewhere : !m_candidates.admits(candidate, m_scope))
                continue;
            return Proposal{candidate, rule.propertyId, rule.propertyName, MatchConfidence::Perfect, true};
        }
        return std::nullopt;
    }

    struct TextPairs final {
        // The rule, then per fragment in order every property it names for certain.
        QList<Proposal> certain;
        // The first suggestion of the fragments.
        std::optional<Proposal> partial;
    };

    TextPairs pairsOf(const QStringList& fragments, const std::optional<Proposal>& rule) const {
        TextPairs pairs;
        QSet<qsizetype> listed;
        const auto add = [&](const Proposal& proposal) {
            if (proposal.candidate < 0 || !listed.contains(proposal.candidate)) {
                listed.insert(proposal.candidate);
                pairs.certain += proposal;
            }
        };
        if (rule)
            add(*rule);
        for (const QString& fragment : fragments) {
            const std::optional<FragmentHit> hit = m_candidates.tryMatchFragment(fragment, m_scope);
            if (!hit)
                continue;
            if (hit->grade != MatchConfidence::Perfect) {
                if (!pairs.partial)
                    pairs.partial = proposalOf(*hit);
                continue;
            }
            // Several properties may share a name or an alias, such as a flat's designation.
            const QList<qsizetype> equal = m_candidates.equalNamesIdsOrAliases(fragment, m_scope);
            for (const qsizetype candidate : equal)
                add(proposalOf({candidate, MatchConfidence::Perfect}));
            if (equal.isEmpty())
                add(proposalOf(*hit));
        }
        return pairs;
    }

    // Whether the other text names the proposal's property at least at the grade.
    bool supports(const QStringList& fragments, const std::optional<Proposal>& rule, const Proposal& proposal,
                  MatchConfidence atLeast) const {
        if (rule && rule->propertyId == proposal.propertyId)
            return true;
        const qsizetype candidate =
            proposal.candidate >= 0 ? proposal.candidate : m_candidates.candidateOf(proposal.propertyId);
        if (candidate < 0)
            return false;
        return std::any_of(fragments.cbegin(), fragments.cend(), [&](const QString& fragment) {
            const MatchConfidence grade = m_candidates.gradeWith(fragment, candidate);
            return grade == MatchConfidence::Perfect ||
                   (grade == MatchConfidence::Partial && atLeast == MatchConfidence::Partial);
        });
    }

    const MatchingInputs& m_inputs;
    const CandidateIndex& m_candidates;
    const TownScope m_scope;
    const QString m_name;
    const QString m_street;
    const QStringList m_nameFragments;
    const QStringList m_streetFragments;
};

PropertyMatch resolve(const RecordToMatch& record, const MatchingInputs& inputs,
                      const CandidateIndex& candidates) {
    const QString town = normalized(record.city);
    PropertyMatch match = RecordPairing(record, inputs, candidates, {town, false}).resolve();
    if (match.confidence != MatchConfidence::None || town.isEmpty())
        return match;
    // A property of another town is at most a suggestion: the row may name a district or a postal town.
    match = RecordPairing(record, inputs, candidates, {town, true}).resolve();
    if (match.confidence == MatchConfidence::Perfect) {
        match.confidence = MatchConfidence::Partial;
        match.teaches = Teaches::Nothing;
    }
    return match;
}

} // namespace

QList<PropertyMatch> matchRecords(const QList<RecordToMatch>& records, const MatchingInputs& inputs) {
    const CandidateIndex candidates(inputs.candidates);
    // Records are matched in chunks side by side on half the worker pool, each into its own place;
    // the other half stays free for the rest of the application.
    const qsizetype chunkCount = std::max(1, QThread::idealThreadCount() / 2);
    const qsizetype recordsPerChunk = std::max<qsizetype>(1, (records.size() + chunkCount - 1) / chunkCount);
    QList<PropertyMatch> matches(records.size());
    PropertyMatch* const results = matches.data();
    QList<qsizetype> chunkStarts;
    for (qsizetype start = 0; start < records.size(); start += recordsPerChunk)
        chunkStarts += start;
    QtConcurrent::blockingMap(chunkStarts, [&](qsizetype start) {
        for (qsizetype i = start; i < std::min(start + recordsPerChunk, records.size()); ++i)
            results[i] = resolve(records[i], inputs, candidates);
    });
    return matches;
}

PropertyMatch resolvePropertyMatch(const RecordToMatch& record, const MatchingInputs& inputs) {
    return resolve(record, inputs, CandidateIndex(inputs.candidates));
}

namespace matching {

QString folded(const QString& text) {
    if (isPrintableAscii(text))
        return text.toLower();
    // Latin-1 has no combining marks: it is composed already and stays so when folded.
    const bool latin1 = isLatin1(text);
    const QString composed = (latin1 ? text : text.normalized(QString::NormalizationForm_C)).toCaseFolded();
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
    return latin1 ? result : result.normalized(QString::NormalizationForm_C);
}

QString withoutFlatDesignation(const QString& text) {
    if (!mayHoldFlatDesignation(text))
        return text;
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
    if (!text.contains(QLatin1Char('-')) && !text.contains(QChar(u'–')) && !text.contains(QLatin1Char('/')))
        return {text.trimmed()};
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
    return expandFoldedAbbreviations(normalized(text));
}

QStringList allVariants(const QString& text) {
    UniqueTexts variants;
    for (const QString& compound : compoundVariants(text)) {
        // A Latin-1 compound is folded already: it is made of the folded text's words.
        const QStringList expanded =
            isLatin1(compound) ? expandFoldedAbbreviations(compound) : expandAbbreviations(compound);
        for (const QString& variant : expanded)
            variants.add(variant);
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
    return {match.captured(1).simplified(), number};
}

QList<AddressRange> parseAddressRanges(const QString& text) {
    // The street is whole words, each letters that may be joined by ":", "." or "-" and end with a
    // ".": a range reads "S:t Eriksgatan" or "V. Storgatan", never the street without its first word.
    static const QRegularExpression range = unicodePattern(QStringLiteral(
        "(\\p{L}+(?:[-:.]\\p{L}+)*\\.?(?:\\s+\\p{L}+(?:[-:.]\\p{L}+)*\\.?)*?)\\s+([0-9]+)\\s*-\\s*([0-9]+)"));
    QList<AddressRange> ranges;
    auto matches = range.globalMatch(normalized(text));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        qint64 low = match.captured(2).toLongLong();
        qint64 high = match.captured(3).toLongLong();
        if (high < low)
            std::swap(low, high);
        ranges += AddressRange{match.captured(1).simplified(), low, high};
    }
    return ranges;
}

MatchConfidence addressRangeMatch(const QString& variant, const PropertyWebsiteRecord& candidate) {
    const StreetAndNumber streetAndNumber = parseStreetAndNumber(variant);
    const QList<AddressRange> ranges = rangesOf(candidate);
    for (const MatchConfidence grade : {MatchConfidence::Perfect, MatchConfidence::Partial}) {
        if (rangeHolds(streetAndNumber, ranges, grade))
            return grade;
    }
    return MatchConfidence::None;
}

QSet<QString> words(const QString& text) {
    QSet<QString> found;
    const QString foldedText = folded(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= foldedText.size(); ++i) {
        if (i == foldedText.size() || separatesWords(foldedText[i])) {
            if (i - start >= 2)
                found.insert(foldedText.sliced(start, i - start));
            start = i + 1;
        }
    }
    return found;
}

} // namespace matching
} // namespace vemlok::document_import
