#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vemlok {

// Whom a quick command is for: every company, or one.
enum class QuickCommandScope { global, company };

// "global" or "company", as sent.
QString quickCommandScopeName(QuickCommandScope scope);

// A quick command as the backend returns it. A global one whose key names a built-in entry category
// overrides that category.
struct QuickCommandRecord final {
    QString id;
    QuickCommandScope scope = QuickCommandScope::company;
    std::optional<QString> key;
    std::optional<QString> companyId;
    std::optional<QString> groupTitle;
    QString title;
    QString body;
    bool isHidden = false;
    std::optional<int> intervalDays;
    std::optional<int> warningDays;
    std::optional<bool> repeatable;

    // Lenient: texts take each value's text form ("" or none when missing or null); the scope is global
    // only for "global" in any case and padding; the flag is set only by JSON true; numbers are truncated
    // and any other value is none.
    static QuickCommandRecord fromJson(const nlohmann::ordered_json& json);

    bool operator==(const QuickCommandRecord&) const = default;
};

} // namespace vemlok
