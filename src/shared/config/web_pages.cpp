/*
 * Holds the addresses of two public web pages as fixed strings in the program.
 */
#include "shared/config/web_pages.h"

#include <QString>

namespace vemlok {

QString contactPageUrl() {
    return QStringLiteral("https://vemlok.se/kontakt");
}

QString companySignupPageUrl() {
    return QStringLiteral("https://vemlok.se/foretag/registrera");
}

} // namespace vemlok
