/*
 * Builds a ready-made Fault for each scripted kind, setting the fields that matter to it and
 * leaving the others at the struct's defaults.
 */
#include "fake_backend/fault.h"

namespace vemlok::test {

Fault Fault::withStatus(int status, QByteArray body) {
    // Designated initialisers have to follow the order in which the struct declares its fields:
    // kind, status, body, delay.
    return Fault{.kind = Kind::Status, .status = status, .body = std::move(body)};
}

Fault Fault::delayed(std::chrono::milliseconds delay) {
    return Fault{.kind = Kind::Delay, .delay = delay};
}

Fault Fault::malformedBody() {
    return Fault{.kind = Kind::MalformedBody};
}

Fault Fault::dropConnection() {
    return Fault{.kind = Kind::DropConnection};
}

Fault Fault::endless(QByteArray unit) {
    return Fault{.kind = Kind::Endless, .body = std::move(unit)};
}

Fault Fault::answerLost() {
    return Fault{.kind = Kind::AnswerLost};
}

Fault Fault::answeredLate(std::chrono::milliseconds delay) {
    return Fault{.kind = Kind::AnsweredLate, .delay = delay};
}

} // namespace vemlok::test
