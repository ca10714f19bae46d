/*
 * Makes a random UUID in its 36-character form, without braces.
 */
#include "domain/entities/work_order_id.h"

#include <QUuid>

namespace vemlok {

UniqueId newWorkOrderId() {
    return UniqueId(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace vemlok
