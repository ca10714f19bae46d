#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

namespace vemlok {

// A program of the application's own that works on outside input in a process apart, so that its
// work ends when the application ends it, whatever the input makes it do. Requests and replies are
// frames (see worker_frames.h) on the program's standard input and output; the program runs the
// loop of worker_program.h.
class WorkerProcess final : public QObject {
public:
    struct Command {
        QString program;
        QStringList arguments;
    };

    struct Handlers {
        // Each whole frame the worker writes, in order.
        std::function<void(QByteArray reply)> onReply;
        // Once, when the worker ended by itself, could not start or wrote what is no frame. It is
        // ended by then, and the next request starts another.
        std::function<void()> onGone;
    };

    explicit WorkerProcess(Handlers handlers, QObject* parent = nullptr);
    // Ends the worker at once.
    ~WorkerProcess() override;
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Sends the request to the worker, first starting one with the command when none runs.
    void send(const Command& command, const QByteArray& request);

    // Ends the worker without waiting for it; no handler hears of it any more.
    void end();

private:
    void start(const Command& command);
    void readReplies();
    void gone();

    Handlers m_handlers;
    QPointer<QProcess> m_process;
    QByteArray m_buffer;
};

} // namespace vemlok
