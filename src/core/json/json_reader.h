#pragma once

#include <QStringList>
#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string_view>

class QByteArray;

namespace vemlok {

// JSON documents keep the order of their keys.
using Json = nlohmann::ordered_json;

// Containers nested deeper than this in parsed text count as absent, so that every recursive walk,
// copy or comparison of outside JSON stays within the stack. No real record comes near it.
inline constexpr int maxJsonDepth = 64;

// Parses JSON text; malformed text (a number out of range included) raises FormatError. Arrays
// and objects nested deeper than maxJsonDepth are dropped from the result.
Json parseJson(const QByteArray& utf8);
Json parseJson(const QString& text);
// Parses JSON text as parseJson does, but hands the elements of a top-level array to `takeElement` one
// by one as each is read, so that a list of thousands is never held whole. Returns the top-level
// value, which is an empty array when it was an array. Malformed text raises FormatError, possibly
// after some elements were handed over.
Json parseJsonElements(const QByteArray& utf8, const std::function<void(Json&&)>& takeElement);
// Compact JSON text. Never throws: invalid UTF-8 inside strings is replaced.
QByteArray dumpJson(const Json& value);

Json toJson(const QStringList& list);

// Typed readers. A value of another type raises TypeError naming the key; a reader never crashes
// on bad input. `object` must be a JSON object (anything else raises TypeError). For the optional
// readers a missing key and JSON null both mean "no value".
const Json& asObject(const Json& value);
QString asString(const Json& value);

QString requireString(const Json& object, std::string_view key);
std::optional<QString> optionalString(const Json& object, std::string_view key);
double requireNumber(const Json& object, std::string_view key);
std::optional<double> optionalNumber(const Json& object, std::string_view key);
// A whole number; a number with a fraction is a type error.
qint64 requireInteger(const Json& object, std::string_view key);
std::optional<qint64> optionalInteger(const Json& object, std::string_view key);
bool requireBool(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
const Json& requireObject(const Json& object, std::string_view key);
const Json* optionalObject(const Json& object, std::string_view key);
const Json& requireArray(const Json& object, std::string_view key);
const Json* optionalArray(const Json& object, std::string_view key);
// The string elements of an array, in order; elements of other types are dropped.
std::optional<QStringList> optionalStringList(const Json& object, std::string_view key);
QStringList stringElements(const Json& array);

} // namespace vemlok
