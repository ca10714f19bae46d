#pragma once

#include "core/error.h"

namespace vemlok {

// An operation needs the backend, which cannot be reached, and no local copy can stand in. The
// message is Swedish and meant for the user.
class NetworkUnavailableException final : public Error {
public:
    using Error::Error;

    // "NetworkUnavailableException: <message>"
    QString toString() const { return QStringLiteral("NetworkUnavailableException: ") + message(); }
};

} // namespace vemlok
