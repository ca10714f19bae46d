#pragma once

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

namespace vemlok::test {

// A PNG picture drawn from its entry of the world file's "pictures" table: a "kind" ("block",
// "office", "terrace", "villa", "room" or "logo"), a "facade" colour and, for buildings, "floors"
// and a "roof" ("pitched" or "flat"). Empty for an unknown kind.
QByteArray drawDemoPicture(const nlohmann::ordered_json& spec);

} // namespace vemlok::test
