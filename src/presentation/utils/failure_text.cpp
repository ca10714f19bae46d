#include "presentation/utils/failure_text.h"

#include "core/error.h"
#include "core/json/json_errors.h"
#include "core/log/log.h"
#include "core/network/api_error.h"

#include <stdexcept>

namespace vemlok {

namespace {

constexpr int forbiddenStatus = 403;

} // namespace

bool isRefusedForWantOfRight(const std::exception& error) {
    const auto* api = dynamic_cast<const ApiError*>(&error);
    return api && api->kind() == ApiErrorKind::BadResponse && api->statusCode() == forbiddenStatus;
}

bool isRefusedForWantOfRight(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return isRefusedForWantOfRight(failure);
    } catch (...) {
        return false;
    }
}

QString failureText(const std::exception& error) {
    // The server worked as it should: the user's account may not do this, and no retry changes that.
    if (isRefusedForWantOfRight(error))
        return QStringLiteral("Behörighet saknas för den här åtgärden.");
    if (const auto* api = dynamic_cast<const ApiError*>(&error))
        return api->description();
    // A reader's complaint names keys and JSON types; the user learns that the data was unreadable.
    if (dynamic_cast<const TypeError*>(&error) || dynamic_cast<const FormatError*>(&error))
        return QStringLiteral("svaret gick inte att läsa");
    // Our own errors and the failures of a step carry a sentence for the user; a broken assumption
    // of the program (a logic error, memory) does not, and goes to the log.
    if (dynamic_cast<const Error*>(&error) || dynamic_cast<const std::runtime_error*>(&error))
        return QString::fromUtf8(error.what());
    logNamed(QStringLiteral("Failure"),
             QStringLiteral("unexpected error=") + QString::fromUtf8(error.what()));
    return QStringLiteral("ett oväntat fel inträffade");
}

QString failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failureText(failure);
    } catch (...) {
        return QStringLiteral("Okänt fel");
    }
}

QString savedPropertiesNotice(const std::exception_ptr& backendFailure) {
    return QStringLiteral("Kunde inte hämta fastigheterna från servern: %1. Visar den sparade kopian.")
        .arg(failureText(backendFailure));
}

} // namespace vemlok
