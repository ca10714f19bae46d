#include "presentation/utils/pdf_worker_client.h"

#include "core/error.h"
#include "presentation/utils/pdf_worker_protocol.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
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
        : QObject(parent) {
        for (QTimer* timer : {&m_pageTimer, &m_jobTimer}) {
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [this] {
                endWorker();
                finishJob(workerFailure());
            });
        }
    }

    // The application is ending: so is its worker.
    ~PdfWorkerConnection() override {
        if (m_process) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }

    Task<std::optional<int>> run(const pdf_worker::Request& request,
                                 std::function<bool(QByteArray png)> onPage) {
        if (m_job)
            throw std::logic_error("The PDF worker is already doing a job");
        m_job.emplace();
        m_onPage = std::move(onPage);
        Task<std::optional<int>> finished = m_job->task();
        if (!m_process)
            startWorker();
        if (m_process) {
            m_process->write(pdf_worker::framed(pdf_worker::encodeRequest(request)));
            m_pageTimer.start(settings().pageTimeLimit);
            m_jobTimer.start(settings().jobTimeLimit);
        }
        return finished;
    }

    void endIdleWorker() {
        if (!m_job)
            endWorker();
    }

private:
    void startWorker() {
        m_process = new QProcess(this);
        m_process->setProgram(workerProgram());
        m_process->setArguments(settings().arguments);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(m_process, &QProcess::readyReadStandardOutput, this, &PdfWorkerConnection::readReplies);
        connect(m_process, &QProcess::finished, this, &PdfWorkerConnection::workerGone);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                workerGone();
        });
        m_process->start();
    }

    void readReplies() {
        m_buffer += m_process->readAllStandardOutput();
        try {
            while (m_job) {
                const std::optional<QByteArray> frame = pdf_worker::takeFrame(m_buffer);
                if (!frame)
                    return;
                const pdf_worker::Reply reply = pdf_worker::decodeReply(*frame);
                switch (reply.kind) {
                case pdf_worker::ReplyKind::page:
                    m_pageTimer.start(settings().pageTimeLimit);
                    if (!m_onPage(reply.payload)) {
                        // Pages still coming are not wanted: a new worker is cheaper than waiting.
                        endWorker();
                        finishJob({}, std::nullopt);
                    }
                    break;
                case pdf_worker::ReplyKind::failed:
                    finishJob(std::make_exception_ptr(Error(QString::fromUtf8(reply.payload))));
                    break;
                case pdf_worker::ReplyKind::done:
                    finishJob({}, pdf_worker::decodeDocumentPages(reply.payload));
                    break;
                }
            }
        } catch (const std::exception&) {
            endWorker();
            finishJob(workerFailure());
        }
    }

    void workerGone() {
        endWorker();
        finishJob(workerFailure());
    }

    void endWorker() {
        QProcess* process = std::exchange(m_process, nullptr);
        m_buffer.clear();
        if (!process)
            return;
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            return;
        }
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    }

    void finishJob(std::exception_ptr error, std::optional<int> documentPages = std::nullopt) {
        m_pageTimer.stop();
        m_jobTimer.stop();
        std::optional<TaskSource<std::optional<int>>> job = std::exchange(m_job, std::nullopt);
        m_onPage = {};
        if (!job)
            return;
        if (error)
            job->setException(error);
        else
            job->setValue(documentPages);
    }

    QPointer<QProcess> m_process;
    QByteArray m_buffer;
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
    QPointer<PdfWorkerConnection>& instance = connectionInstances()[std::size_t(lane)];
    if (!instance)
        instance = new PdfWorkerConnection(QCoreApplication::instance());
    return *instance;
}

} // namespace

void setPdfWorkerCommand(QString program, QStringList arguments) {
    settings().program = std::move(program);
    settings().arguments = std::move(arguments);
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
