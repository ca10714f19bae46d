#include "core/json/json_reader.h"

#include "core/json/json_errors.h"
#include "core/text/utf8_text.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace vemlok {

namespace {

QString typeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::object:
        return QStringLiteral("object");
    case Json::value_t::array:
        return QStringLiteral("array");
    case Json::value_t::string:
        return QStringLiteral("string");
    case Json::value_t::boolean:
        return QStringLiteral("boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QStringLiteral("number");
    case Json::value_t::binary:
        return QStringLiteral("binary");
    case Json::value_t::discarded:
        break;
    }
    return QStringLiteral("nothing");
}

// "type error: "companyId" expected string, got number"; without a key for a bare value.
[[noreturn]] void throwTypeError(std::string_view key, const QString& expected, const QString& outcome) {
    const QString subject =
        key.empty()
            ? QString()
            : QLatin1Char('"') + QString::fromUtf8(key.data(), qsizetype(key.size())) + QLatin1String("\" ");
    throw TypeError(QStringLiteral("type error: %1expected %2, %3").arg(subject, expected, outcome));
}

[[noreturn]] void throwWrongType(std::string_view key, const QString& expected, const Json& found) {
    throwTypeError(key, expected, QLatin1String("got ") + typeName(found));
}

// The member, or nullptr when the key is missing.
const Json* member(const Json& object, std::string_view key) {
    const Json& checked = asObject(object);
    const auto it = checked.find(key);
    return it == checked.end() ? nullptr : &*it;
}

const Json& requireMember(const Json& object, std::string_view key, const QString& expected) {
    const Json* value = member(object, key);
    if (!value)
        throwTypeError(key, expected, QStringLiteral("but the key is missing"));
    return *value;
}

// The member unless it is missing or null.
const Json* presentMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

QString stringOf(const Json& value, std::string_view key) {
    if (!value.is_string())
        throwWrongType(key, QStringLiteral("string"), value);
    return textFromUtf8(value.get_ref<const std::string&>());
}

double numberOf(const Json& value, std::string_view key) {
    if (!value.is_number())
        throwWrongType(key, QStringLiteral("number"), value);
    return value.get<double>();
}

qint64 integerOf(const Json& value, std::string_view key) {
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(unsignedValue);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Exactly representable whole numbers such as 3.0 count as integers.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.2e18)
            return qint64(number);
    }
    throwWrongType(key, QStringLiteral("integer"), value);
}

bool boolOf(const Json& value, std::string_view key) {
    if (!value.is_boolean())
        throwWrongType(key, QStringLiteral("boolean"), value);
    return value.get<bool>();
}

const Json& objectOf(const Json& value, std::string_view key) {
    if (!value.is_object())
        throwWrongType(key, QStringLiteral("object"), value);
    return value;
}

const Json& arrayOf(const Json& value, std::string_view key) {
    if (!value.is_array())
        throwWrongType(key, QStringLiteral("array"), value);
    return value;
}

// Builds the tree of parsed text in time linear in its size. Containers nested deeper than
// maxJsonDepth are skipped with everything inside them; a member holding one is left out with its
// key, unless a later value of the same key takes its place. A repeated key keeps its first place
// and takes the last value. Given `takeElement`, the elements of a top-level array go to it one by
// one as each is read, and the array stays empty.
class DepthLimitedBuilder final {
public:
    explicit DepthLimitedBuilder(Json& root, const std::function<void(Json&&)>* takeElement = nullptr)
        : m_root(root)
        , m_takeElement(takeElement) {}

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(Json::number_integer_t value) { return place(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
    bool number_float(Json::number_float_t value, const std::string&) { return place(value); }
    bool string(std::string& value) { return place(std::move(value)); }
    bool binary(Json::binary_t& value) { return place(Json::binary(value)); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        if (m_skipped > 0)
            return true;
        Frame& frame = m_open.back();
        Members& members = membersOf(*frame.container);
        const std::size_t index = frame.indexOf(name, members);
        if (index == members.size()) {
            frame.remember(name, index);
            makeRoomForOneMore(members);
            members.emplace_back(std::move(name), nullptr);
        }
        frame.member = index;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    // The members of an object in order, indexed by position.
    using Members = Json::object_t::Container;
    static Members& membersOf(Json& object) { return object.get_ref<Json::object_t&>(); }

    // Grows the members as the vector would, but moves their values: its own growth copies each
    // value whole, nested objects and all, since a member's constant key makes it not movable.
    static void makeRoomForOneMore(Members& members) {
        if (members.size() < members.capacity())
            return;
        Members grown;
        grown.reserve(std::max<std::size_t>(1, 2 * members.capacity()));
        for (auto& [name, value] : members)
            grown.emplace_back(name, std::move(value));
        members.swap(grown);
    }

    // An open container, and for an object the member the next value goes to.
    struct Frame {
        Json* container;
        std::size_t member = 0;
        bool dropped = false; // a member holds a container too deep to keep
        // Member positions by key, once an object has too many members to search one by one.
        std::unordered_map<std::string, std::size_t> index;

        static constexpr std::size_t searchedMembers = 16;

        std::size_t indexOf(const std::string& name, const Members& members) const {
            if (members.size() <= searchedMembers) {
                for (std::size_t i = 0; i < members.size(); ++i)
                    if (members[i].first == name)
                        return i;
                return members.size();
            }
            const auto found = index.find(name);
            return found == index.end() ? members.size() : found->second;
        }

        void remember(const std::string& name, std::size_t position) {
            if (position < searchedMembers)
                return;
            if (index.empty()) {
                const Members& members = membersOf(*container);
                for (std::size_t i = 0; i < members.size(); ++i)
                    index.emplace(members[i].first, i);
            }
            index.emplace(name, position);
        }
    };

    // Where the value goes: the root, the end of the open array or the open object's member.
    Json* placed(Json value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Frame& frame = m_open.back();
        if (frame.container->is_array()) {
            auto& elements = frame.container->get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        Json& slot = membersOf(*frame.container)[frame.member].second;
        slot = std::move(value);
        return &slot;
    }

    bool place(Json value) {
        if (m_skipped > 0)
            return true;
        if (handsOverElements())
            (*m_takeElement)(std::move(value));
        else
            placed(std::move(value));
        return true;
    }

    // The top-level array is open, and a value placed now is one of its elements.
    bool handsOverElements() const {
        return m_takeElement && m_open.size() == 1 && m_open.front().container->is_array();
    }

    bool open(Json container) {
        if (m_skipped > 0 || int(m_open.size()) >= maxJsonDepth) {
            if (m_skipped++ == 0)
                dropPendingMember();
            return true;
        }
        m_open.push_back(Frame{.container = placed(std::move(container))});
        return true;
    }

    bool close() {
        if (m_skipped > 0) {
            --m_skipped;
            return true;
        }
        if (m_open.back().dropped)
            removeDropped(*m_open.back().container);
        m_open.pop_back();
        if (handsOverElements()) {
            auto& elements = m_root.get_ref<Json::array_t&>();
            Json element = std::move(elements.back());
            elements.pop_back();
            (*m_takeElement)(std::move(element));
        }
        return true;
    }

    // A container too deep to keep leaves out the member whose key came before it. The member keeps
    // its place until its object ends, so that a later value of the key still goes there.
    void dropPendingMember() {
        Frame& frame = m_open.back();
        if (!frame.container->is_object())
            return;
        membersOf(*frame.container)[frame.member].second = Json(Json::value_t::discarded);
        frame.dropped = true;
    }

    static void removeDropped(Json& object) {
        Members& members = membersOf(object);
        Members kept;
        kept.reserve(members.size());
        for (auto& member : members)
            if (!member.second.is_discarded())
                kept.emplace_back(member.first, std::move(member.second));
        members.swap(kept);
    }

    Json& m_root;
    const std::function<void(Json&&)>* m_takeElement;
    std::vector<Frame> m_open;
    int m_skipped = 0; // depth inside a container too deep to keep
};

void parseWith(const QByteArray& utf8, DepthLimitedBuilder& builder) {
    try {
        Json::sax_parse(utf8.cbegin(), utf8.cend(), &builder);
    } catch (const Json::parse_error& error) {
        throw FormatError(QStringLiteral("Invalid JSON at byte %1").arg(error.byte));
    } catch (const Json::exception& error) {
        // A number beyond double range, or any other reader failure of the text.
        throw FormatError(QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace

Json parseJson(const QByteArray& utf8) {
    Json result;
    DepthLimitedBuilder builder(result);
    parseWith(utf8, builder);
    return result;
}

Json parseJsonElements(const QByteArray& utf8, const std::function<void(Json&&)>& takeElement) {
    Json root;
    DepthLimitedBuilder builder(root, &takeElement);
    parseWith(utf8, builder);
    return root;
}

Json parseJson(const QString& text) {
    return parseJson(text.toUtf8());
}

QByteArray dumpJson(const Json& value) {
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Json toJson(const QStringList& list) {
    Json array = Json::array();
    for (const QString& item : list)
        array.push_back(item.toStdString());
    return array;
}

const Json& asObject(const Json& value) {
    return objectOf(value, {});
}

QString asString(const Json& value) {
    return stringOf(value, {});
}

QString requireString(const Json& object, std::string_view key) {
    return stringOf(requireMember(object, key, QStringLiteral("string")), key);
}

std::optional<QString> optionalString(const Json& object, std::string_view key) {
    const Json* value = presentMember(object, key);
    return value ? std::optional(stringOf(*value, key)) : std::nullopt;
}

double requireNumber(const Json& object, std::string_view key) {
    return numberOf(requireMember(object, key, QStringLiteral("number")), key);
}

std::optional<double> optionalNumber(const Json& object, std::string_view key) {
    const Json* value = presentMember(object, key);
    return value ? std::optional(numberOf(*value, key)) : std::nullopt;
}

qint64 requireInteger(const Json& object, std::string_view key) {
    return integerOf(requireMember(object, key, QStringLiteral("integer")), key);
}

std::optional<qint64> optionalInteger(const Json& object, std::string_view key) {
    const Json* value = presentMember(object, key);
    return value ? std::optional(integerOf(*value, key)) : std::nullopt;
}

bool requireBool(const Json& object, std::string_view key) {
    return boolOf(requireMember(object, key, QStringLiteral("boolean")), key);
}

std::optional<bool> optionalBool(const Json& object, std::string_view key) {
    const Json* value = presentMember(object, key);
    return value ? std::optional(boolOf(*value, key)) : std::nullopt;
}

const Json& requireObject(const Json& object, std::string_view key) {
    return objectOf(requireMember(object, key, QStringLiteral("object")), key);
}

const Json* optionalObject(const Json& object, std::string_view key) {
    const Json* value = presentMember(object, key);
    return value ? &objectOf(*value, key) : nullptr;
}

const Json& requireArray(const Json& object, std::string_view key) {
    return arrayOf(requireMember(object, key, QStringLiteral("array")), key);
}

const Json* optionalArray(const Json& object, std::string_view key) {
    const Json* value = presentMember(object, key);
    return value ? &arrayOf(*value, key) : nullptr;
}

std::optional<QStringList> optionalStringList(const Json& object, std::string_view key) {
    const Json* array = optionalArray(object, key);
    return array ? std::optional(stringElements(*array)) : std::nullopt;
}

QStringList stringElements(const Json& array) {
    QStringList strings;
    for (const Json& element : arrayOf(array, {}))
        if (element.is_string())
            strings.append(textFromUtf8(element.get_ref<const std::string&>()));
    return strings;
}

} // namespace vemlok
