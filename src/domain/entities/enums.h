#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vemlok {

// How a journal entry was made.
enum class ZevivoVource { voice, manual, import };
// What the date of a journal entry stands for.
enum class CommitDateContext { performed, due, completed };
// The kind of a stored document.
enum class DocumentType { generic, ovk, hiss, sba, radon, epc, warranty };
// Where the transfer of a property between two companies stands.
enum class TransferStatus { draft, pendingSign, verified, delivered, cancelled };

// The stored names, in declaration order; they are also the form used in JSON and in the database.
template <typename E>
struct EnumTraits;

template <>
struct EnumTraits<ZevivoVource> {
    static constexpr std::string_view typeName = "ZevivoVource";
    static constexpr std::array<std::string_view, 3> names{"voice", "manual", "import"};
};

template <>
struct EnumTraits<CommitDateContext> {
    static constexpr std::string_view typeName = "CommitDateContext";
    static constexpr std::array<std::string_view, 3> names{"performed", "due", "completed"};
};

template <>
struct EnumTraits<DocumentType> {
    static constexpr std::string_view typeName = "DocumentType";
    static constexpr std::array<std::string_view, 7> names{"generic", "ovk", "hiss",    "sba",
                                                           "radon",   "epc", "warranty"};
};

template <>
struct EnumTraits<TransferStatus> {
    static constexpr std::string_view typeName = "TransferStatus";
    static constexpr std::array<std::string_view, 5> names{"draft", "pendingSign", "verified", "delivered",
                                                           "cancelled"};
};

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumTraits<E>::names;
};

// Every value of the enumeration, in declaration order.
template <NamedEnum E>
constexpr auto enumValues() {
    std::array<E, EnumTraits<E>::names.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = E(i);
    return values;
}

// The stored name, such as "pendingSign".
template <NamedEnum E>
QString enumName(E value) {
    const std::string_view name = EnumTraits<E>::names[std::size_t(value)];
    return QLatin1StringView(name.data(), qsizetype(name.size()));
}

// The debug form, such as "TransferStatus.pendingSign".
template <NamedEnum E>
QString toString(E value) {
    const std::string_view type = EnumTraits<E>::typeName;
    return QLatin1StringView(type.data(), qsizetype(type.size())) + QLatin1Char('.') + enumName(value);
}

// Exact, case-sensitive comparison with each name in declaration order.
template <NamedEnum E>
std::optional<E> enumFromName(QStringView name) {
    const auto& names = EnumTraits<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1StringView(names[i].data(), qsizetype(names[i].size())))
            return E(i);
    return std::nullopt;
}

// Readers of stored names with their fall-backs: a missing, empty or unknown name gives `manual`,
// no value and `generic` respectively.
inline ZevivoVource zevivoVourceFromName(QStringView name) {
    return enumFromName<ZevivoVource>(name).value_or(ZevivoVource::manual);
}

inline std::optional<CommitDateContext> commitDateContextFromName(QStringView name) {
    return enumFromName<CommitDateContext>(name);
}

inline DocumentType documentTypeFromName(QStringView name) {
    return enumFromName<DocumentType>(name).value_or(DocumentType::generic);
}

} // namespace vemlok
