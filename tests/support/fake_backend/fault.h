#pragma once

#include <QByteArray>

#include <chrono>

namespace vemlok::test {

// A scripted misbehaviour of the fake backend for one request.
struct Fault {
    enum class Kind {
        Status,         // answers `status` with `body` instead of the route
        Delay,          // waits `delay`, then the route answers
        MalformedBody,  // answers 200 with a JSON content type and a body that is not JSON
        DropConnection, // closes the connection before the answer is complete
        Endless,    // answers 200 with `body` repeated without end (its announced length is never reached)
        AnswerLost, // the route runs and keeps its effect, then the answer breaks off as with DropConnection
        AnsweredLate, // the route runs and keeps its effect at once; its answer waits `delay`
    };

    Kind kind = Kind::Status;
    int status = 0;
    QByteArray body;
    std::chrono::milliseconds delay{0};

    static Fault withStatus(int status, QByteArray body = {});
    static Fault delayed(std::chrono::milliseconds delay);
    static Fault malformedBody();
    static Fault dropConnection();
    static Fault endless(QByteArray unit);
    static Fault answerLost();
    static Fault answeredLate(std::chrono::milliseconds delay);
};

} // namespace vemlok::test
