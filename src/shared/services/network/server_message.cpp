/*
 * Turns a failed request into the words the backend gave for it, by a depth-first search of the
 * answer's JSON that stops at the first usable text. Numbers, booleans and null hold no message,
 * so {"error": true, "message": "Full"} gives "Full".
 */
#include "shared/services/network/server_message.h"

#include "core/json/json_reader.h"
#include "core/network/api_error.h"

#include <nlohmann/json.hpp>

namespace vemlok {

std::optional<QString> extractServerError(const Json& value) {
    if (value.is_string()) {
        const QString text = asString(value).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }
    if (value.is_array()) {
        for (const Json& item : value) {
            if (auto message = extractServerError(item))
                return message;
        }
        return std::nullopt;
    }
    if (!value.is_object())
        return std::nullopt;
    for (const char* key : {"error", "message", "detail", "description"}) {
        const auto found = value.find(key);
        if (found == value.end())
            continue;
        if (auto message = extractServerError(*found))
            return message;
    }
    // The named keys gave nothing by now. Prefixes add up on the way out: {"errors": {"email":
    // ["taken"]}} gives "errors: email: taken".
    for (const auto& [key, entry] : value.items()) {
        if (auto message = extractServerError(entry))
            return key.empty() ? *message : QString::fromStdString(key) + QStringLiteral(": ") + *message;
    }
    return std::nullopt;
}

void rethrowWithServerMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        if (error.response()) {
            if (auto message = extractServerError(error.response()->data))
                throw ServerMessageException(*message);
        }
        // Keeps the original error, its type included; failures other than ApiError never enter
        // this handler.
        throw;
    }
}

} // namespace vemlok
