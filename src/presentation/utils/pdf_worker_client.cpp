/*
 * Sends rasterising jobs to worker processes, one PdfWorkerConnection per lane, created at its
 * first use. A job begins in run, which sends the request and starts two timers; replies then
 * reach takeReply, which hands pages to the callback until an end, a failure or a refusal. Every
 * outcome goes through finishJob, which stops the timers and settles the task. The program, its
 * arguments and both time limits are shared by the lanes and read when a job is sent or a timer
 * started.
 */
#include "presentation/utils/pdf_worker_client.h"

#include "core/error.h"
#include "core/worker/worker_process.h"
#include "presentation/utils/pdf_worker_protocol.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <array>
#include <optional>

namespace vemlok {
namespace {

struct WorkerSettings {
    QString program;
    QStringList arguments;
    std::chrono::milliseconds pageTimeLimit = defaultPdfPageTimeLimit;
    std::chrono::milliseconds jobTimeLimit = defaultPdfJobTimeLimit;
};

WorkerSettings& settings() {
    static WorkerSettings settings;
    return settings;
}

QString workerProgram() {
    if (!settings().program.isEmpty())
        return settings().program;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vemlok_pdf_worker");
}

std::exception_ptr workerFailure() {
    return std::make_exception_ptr(Error(pdf_worker::failureText()));
}

// One worker process of the application and the job it is doing.
class PdfWorkerConnection final : public QObject {
public:
    explicit PdfWorkerConnection(QObject* parent)
        : QObject(parent)
        , m_worker({.onReply = [this](QByteArray frame) { takeReply(frame); },
                    .onGone = [this] { finishJob(workerFailure()); }}) {
        for (QTimer* timer : {&m_pageTimer, &m_jobTimer}) {
            timer->setSingleShot(true);
            // Both limits end the same way: the process is ended, since it may still be busy with
            // the job, and the caller gets the general failure.
            connect(timer, &QTimer::timeout, this, [this] {
                m_worker.end();
                finishJob(workerFailure());
            });
        }
    }

    Task<std::optional<int>> run(const pdf_worker::Request& request,
                                 std::function<bool(QByteArray png)> onPage) {
        if (m_job)
            throw std::logic_error("The PDF worker is already doing a job");
        m_job.emplace();
        m_onPage = std::move(onPage);
        // Taken before sending, because a worker that is gone at once may finish the job and empty
        // m_job inside send.
        Task<std::optional<int>> finished = m_job->task();
        m_worker.send({workerProgram(), settings().arguments}, pdf_worker::encodeRequest(request));
        // Without a job left there is nothing to time; a timer started here would later end a
        // worker that may be on another job.
        if (m_job) {
            m_pageTimer.start(settings().pageTimeLimit);
            m_jobTimer.start(settings().jobTimeLimit);
        }
        return finished;
    }

    void endIdleWorker() {
        if (!m_job)
            m_worker.end();
    }

private:
    void takeReply(const QByteArray& frame) {
        // A frame that arrives after its job was finished belongs to nobody and is dropped.
        if (!m_job)
            return;
        try {
            const pdf_worker::Reply reply = pdf_worker::decodeReply(frame);
            switch (reply.kind) {
            case pdf_worker::ReplyKind::page:
                // Each page renews this limit but not the job's. With 20 s a page and 60 s a job,
                // pages coming every 15 s are cut off at 60 s. The wait for the end reply after
                // the last page is bounded too.
                m_pageTimer.start(settings().pageTimeLimit);
                if (!m_onPage(reply.payload)) {
                    // Pages still coming are not wanted: a new worker is cheaper than waiting.
                    m_worker.end();
                    finishJob({}, std::nullopt);
                }
                break;
            case pdf_worker::ReplyKind::failed:
                // The worker answered properly, so it is kept for the next job and its own text is
                // passed on.
                finishJob(std::make_exception_ptr(Error(QString::fromUtf8(reply.payload))));
                break;
            case pdf_worker::ReplyKind::done:
                finishJob({}, pdf_worker::decodeDocumentPages(reply.payload));
                break;
            }
        } catch (const std::exception&) {
            // Reached by a malformed frame and also by an exception from onPage; the rest of the
            // job's replies can no longer be used, so the worker goes too.
            m_worker.end();
            finishJob(workerFailure());
        }
    }

    void finishJob(std::exception_ptr error, std::optional<int> documentPages = std::nullopt) {
        m_pageTimer.stop();
        m_jobTimer.stop();
        // The job and callback are cleared before the task is settled, so that a caller resumed by
        // the result finds the connection free. A second finish of the same job finds none and
        // changes nothing.
        std::optional<TaskSource<std::optional<int>>> job = std::exchange(m_job, std::nullopt);
        m_onPage = {};
        if (!job)
            return;
        if (error)
            job->setException(error);
        else
            job->setValue(documentPages);
    }

    WorkerProcess m_worker;
    QTimer m_pageTimer;
    QTimer m_jobTimer;
    std::optional<TaskSource<std::optional<int>>> m_job;
    std::function<bool(QByteArray png)> m_onPage;
};

std::array<QPointer<PdfWorkerConnection>, 2>& connectionInstances() {
    static std::array<QPointer<PdfWorkerConnection>, 2> instances;
    return instances;
}

PdfWorkerConnection& connection(pdf_worker::Lane lane) {
    // The lane's value is the index, so a new lane needs a larger array. The application object
    // owns the connection, and the QPointer turns null when it is destroyed with it.
    QPointer<PdfWorkerConnection>& instance = connectionInstances()[std::size_t(lane)];
    if (!instance)
        instance = new PdfWorkerConnection(QCoreApplication::instance());
    return *instance;
}

} // namespace

void setPdfWorkerCommand(QString program, QStringList arguments) {
    settings().program = std::move(program);
    settings().arguments = std::move(arguments);
    // Only idle workers are ended; one in the middle of a job is left to finish it.
    for (const QPointer<PdfWorkerConnection>& instance : connectionInstances())
        if (instance)
            instance->endIdleWorker();
}

std::chrono::milliseconds setPdfPageTimeLimit(std::chrono::milliseconds limit) {
    return std::exchange(settings().pageTimeLimit, limit);
}

std::chrono::milliseconds setPdfJobTimeLimit(std::chrono::milliseconds limit) {
    return std::exchange(settings().jobTimeLimit, limit);
}

namespace pdf_worker {

Task<std::optional<int>> rasterise(Lane lane, QByteArray bytes, int pageCount, PdfRasterQuality quality,
                                   std::function<bool(QByteArray png)> onPage) {
    return connection(lane).run({pageCount, quality, std::move(bytes)}, std::move(onPage));
}

} // namespace pdf_worker

} // namespace vemlok
