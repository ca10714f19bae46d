/*
 * Checks the sentence that the user gets to read for each kind of failure. A table passes
 * exceptions of different types through failureText and compares the Swedish result: network and
 * parsing failures map to fixed sentences, while some exceptions carry a message that is shown as
 * it is. A second test checks that the technical wording stays available on the exception itself.
 */
#include "core/error.h"
#include "core/json/json_errors.h"
#include "core/network/api_error.h"
#include "presentation/utils/failure_text.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vemlok {
namespace {

// A status of 0 means that no answer came, so the error then holds no response. The message is the
// same English text for every kind, so it would stand out if it leaked into a user's sentence.
ApiError failed(ApiErrorKind kind, int status = 0) {
    std::optional<ApiResponse> answer;
    if (status)
        answer = ApiResponse{.statusCode = status};
    return ApiError(kind, {}, QStringLiteral("Connection refused"), answer);
}

TEST(FailureText, SaysInSwedishWhatHappenedToTheRequest) {
    struct Case {
        const char* name;
        // An exception_ptr can hold any thrown type, which lets one table mix API errors, standard
        // exceptions and even a plain int.
        std::exception_ptr error;
        QString text;
    };
    // The type decides whether the message is shown. A runtime_error passes its text on, but a
    // logic_error describes a programming fault and is replaced by a general sentence. A bad
    // status is inserted as a number, as in "(status 503)", except 403, which has its own
    // sentence.
    const Case cases[] = {
        {"no connection", std::make_exception_ptr(failed(ApiErrorKind::ConnectionError)),
         "ingen anslutning till servern"},
        {"connect time-out", std::make_exception_ptr(failed(ApiErrorKind::ConnectionTimeout)),
         "ingen anslutning till servern inom tidsgränsen"},
        {"receive time-out", std::make_exception_ptr(failed(ApiErrorKind::ReceiveTimeout)),
         "servern svarade inte inom tidsgränsen"},
        {"send time-out", std::make_exception_ptr(failed(ApiErrorKind::SendTimeout)),
         "begäran hann inte skickas inom tidsgränsen"},
        {"503", std::make_exception_ptr(failed(ApiErrorKind::BadResponse, 503)),
         "servern svarade med ett fel (status 503)"},
        {"404", std::make_exception_ptr(failed(ApiErrorKind::BadResponse, 404)),
         "servern svarade med ett fel (status 404)"},
        // The server did its work: the account lacks the right, which no retry gives it.
        {"403", std::make_exception_ptr(failed(ApiErrorKind::BadResponse, 403)),
         "Behörighet saknas för den här åtgärden."},
        {"certificate", std::make_exception_ptr(failed(ApiErrorKind::BadCertificate)),
         "serverns certifikat kunde inte godkännas"},
        {"cancelled", std::make_exception_ptr(failed(ApiErrorKind::Cancelled)), "begäran avbröts"},
        {"unknown", std::make_exception_ptr(failed(ApiErrorKind::Unknown)), "okänt nätverksfel"},
        {"unreadable answer",
         std::make_exception_ptr(TypeError(QStringLiteral("type error: expected object, got string"))),
         "svaret gick inte att läsa"},
        {"malformed text", std::make_exception_ptr(FormatError(QStringLiteral("Invalid JSON at byte 3"))),
         "svaret gick inte att läsa"},
        {"our own message", std::make_exception_ptr(Error(QStringLiteral("Ingen organisation är vald."))),
         "Ingen organisation är vald."},
        {"a step's own sentence",
         std::make_exception_ptr(std::runtime_error("servern tog inte emot fastigheten.")),
         "servern tog inte emot fastigheten."},
        {"a fault of the program",
         std::make_exception_ptr(std::logic_error("No provider scope holds the widget")),
         "ett oväntat fel inträffade"},
        {"not an exception", std::make_exception_ptr(42), "Okänt fel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureText(c.error), c.text);
    }
}

TEST(FailureText, TheLogKeepsTheTechnicalDescription) {
    const ApiError error = failed(ApiErrorKind::BadResponse, 503);
    // The description is the kind followed by the message; the status 503 is not part of it.
    EXPECT_EQ(QString::fromUtf8(error.what()), "bad response: Connection refused");
    EXPECT_EQ(error.technicalDescription(), "bad response: Connection refused");
}

} // namespace
} // namespace vemlok
