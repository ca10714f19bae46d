/*
 * Turns the VEMLOK_MASTER_ADMIN_EMAIL build definition, a string literal, into a QString.
 */
#include "shared/config/master_admin_email.h"

#include <QString>

namespace vemlok {

QString masterAdminEmail() {
    return QStringLiteral(VEMLOK_MASTER_ADMIN_EMAIL);
}

} // namespace vemlok
