/*
 * Keeps a UTF-8 copy so that what() returns a lasting pointer.
 */
#include "core/error.h"

namespace vemlok {

Error::Error(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8()) {}

} // namespace vemlok
