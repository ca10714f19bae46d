#include "presentation/utils/failure_text.h"

#include "core/json/json_errors.h"
#include "core/network/api_error.h"

namespace vemlok {

QString failureText(const std::exception& error) {
    if (const auto* api = dynamic_cast<const ApiError*>(&error))
        return api->description();
    // A reader's complaint names keys and JSON types; the user learns that the data was unreadable.
    if (dynamic_cast<const TypeError*>(&error) || dynamic_cast<const FormatError*>(&error))
        return QStringLiteral("svaret gick inte att läsa");
    return QString::fromUtf8(error.what());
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
