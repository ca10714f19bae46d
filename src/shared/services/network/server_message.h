#pragma once

#include "core/error.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <optional>

namespace vemlok {

// A backend failure told in the server's own words; its text is "Exception: " and the words.
class ServerMessageException final : public Error {
public:
    using Error::Error;
    QString toString() const { return QStringLiteral("Exception: ") + message(); }
};

// An operation that cannot run in the present state; its text is "Bad state: " and the message.
class BadStateError final : public Error {
public:
    using Error::Error;
    QString toString() const { return QStringLiteral("Bad state: ") + message(); }
};

// The first message in an error answer: a trimmed non-blank text; in a list the first item that
// has one; in an object first "error", "message", "detail" and "description", then every entry in
// order, a message found under a non-empty key being prefixed with the key and ": ".
std::optional<QString> extractServerError(const nlohmann::ordered_json& value);

// Raises the failure again, as a ServerMessageException when it is an error of the HTTP client
// whose answer holds a message.
[[noreturn]] void rethrowWithServerMessage(std::exception_ptr failure);

} // namespace vemlok
