#pragma once

#include <QString>

#include <exception>

namespace vemlok {

// What went wrong, in words for the user: a refusal for want of a right as such, any other backend
// failure as the Swedish description of the client (no connection, a time-out, the status of an
// error answer), an answer that could not be read as such, and our own errors by their message.
QString failureText(const std::exception& error);
QString failureText(const std::exception_ptr& error);

// Whether the backend turned the request down because the user lacks the right (status 403).
bool isRefusedForWantOfRight(const std::exception& error);
bool isRefusedForWantOfRight(const std::exception_ptr& error);

// What a list of properties says when the backend could not give them and the saved copy shows.
QString savedPropertiesNotice(const std::exception_ptr& backendFailure);

} // namespace vemlok
