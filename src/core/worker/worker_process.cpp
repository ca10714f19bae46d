/*
 * Runs one child process at a time and exchanges frames with it through Qt signals. A request
 * starts the process on demand; its output gathers in a buffer, from which whole frames go to the
 * reply handler. An exit, a failed start or an exception while reading ends the worker and tells
 * the other handler, while a deliberate end tells nobody.
 */
#include "core/worker/worker_process.h"

#include "core/worker/worker_frames.h"

#include <QProcess>

#include <optional>
#include <utility>

namespace vemlok {

WorkerProcess::WorkerProcess(Handlers handlers, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers)) {}

WorkerProcess::~WorkerProcess() {
    // The running worker and those ended but not yet gone: each is killed, so collecting it takes
    // no time.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        // Without this, the finish awaited below would call gone() on an object being destroyed.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
}

void WorkerProcess::send(const Command& command, const QByteArray& request) {
    if (!m_process)
        start(command);
    // Null when the start failed at once and gone() has already run; the request is then dropped.
    if (m_process)
        m_process->write(worker_frames::framed(request));
}

void WorkerProcess::start(const Command& command) {
    m_process = new QProcess(this);
    m_process->setProgram(command.program);
    m_process->setArguments(command.arguments);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &WorkerProcess::readReplies);
    connect(m_process, &QProcess::finished, this, &WorkerProcess::gone);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            gone();
    });
    m_process->start();
}

void WorkerProcess::readReplies() {
    m_buffer += m_process->readAllStandardOutput();
    const QPointer<QProcess> reading = m_process;
    try {
        // A handler may end the worker, or start another, before every frame is taken.
        while (m_process && m_process == reading) {
            std::optional<QByteArray> frame = worker_frames::takeFrame(m_buffer);
            if (!frame)
                return;
            m_handlers.onReply(std::move(*frame));
        }
    } catch (const std::exception&) {
        // Reached for an impossible frame length and also when onReply throws.
        gone();
    }
}

void WorkerProcess::gone() {
    // First, so that onGone may call send() and get a fresh process with an empty buffer.
    end();
    if (m_handlers.onGone)
        m_handlers.onGone();
}

void WorkerProcess::end() {
    QProcess* process = std::exchange(m_process, nullptr);
    m_buffer.clear();
    if (!process)
        return;
    process->disconnect(this);
    // A process that is not running emits no further finished signal to delete it.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

} // namespace vemlok
