#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vemlok::test {

// Local time is Swedish time while it lives, so that summer time shows in local dates.
class StockholmZone final {
public:
    StockholmZone() {
        if (const char* zone = std::getenv("TZ"))
            m_previous = zone;
        set("Europe/Stockholm");
    }
    ~StockholmZone() { set(m_previous); }
    StockholmZone(const StockholmZone&) = delete;
    StockholmZone& operator=(const StockholmZone&) = delete;

private:
    static void set(const std::optional<std::string>& zone) {
        if (zone)
            setenv("TZ", zone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    std::optional<std::string> m_previous;
};

} // namespace vemlok::test
