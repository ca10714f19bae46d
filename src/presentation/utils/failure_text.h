#pragma once

#include <QString>

#include <exception>

namespace vemlok {

// What went wrong, in words for the user: a backend failure as the Swedish description of the
// client (no connection, a time-out, the status of an error answer), an answer that could not be
// read as such, and our own errors by their message.
QString failureText(const std::exception& error);
QString failureText(const std::exception_ptr& error);

} // namespace vemlok
