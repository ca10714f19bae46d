#include "await.h"
#include "bench_session.h"
#include "core/async/network_reply.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "failure_skipping.h"
#include "fake_backend/attachments_routes.h"
#include "fake_backend/fake_backend.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "shared/services/commit/commit_attachment_store.h"
#include "shared/services/network/commit_api_dio.h"
#include "user_data_sandbox.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

// A field of /proc/self/status in KiB, such as "VmRSS" or "VmHWM" (the peak); 0 when unreadable.
qint64 statusKib(QByteArrayView field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field) && line.size() > field.size() && line[field.size()] == ':')
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Lets the next peak be measured from the current resident size (Linux 4.0 and later).
void resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The fake backend in a child process of its own, so that the copies it keeps of what it receives do
// not count in this process's resident size, with an administrator of "acme" signed in on it. It stops
// when this process closes the pipe.
class BackendProcess final {
public:
    BackendProcess() {
        int lifeline[2];
        int portPipe[2];
        if (pipe(lifeline) != 0 || pipe(portPipe) != 0)
            throw std::runtime_error("pipe");
        m_child = fork();
        if (m_child == 0) {
            close(lifeline[1]);
            close(portPipe[0]);
            serve(lifeline[0], portPipe[1]);
        }
        close(lifeline[0]);
        close(portPipe[1]);
        m_lifeline = lifeline[1];
        quint16 port = 0;
        char token[tokenBytes];
        if (read(portPipe[0], &port, sizeof port) != sizeof port || read(portPipe[0], token, tokenBytes) <= 0)
            throw std::runtime_error("the backend process did not start");
        close(portPipe[0]);
        m_baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        m_token = QString::fromUtf8(token, qstrnlen(token, tokenBytes));
    }
    ~BackendProcess() {
        close(m_lifeline);
        waitpid(m_child, nullptr, 0);
    }
    const QString& baseUrl() const { return m_baseUrl; }
    // The bearer token of the administrator signed in.
    const QString& token() const { return m_token; }

private:
    static constexpr int tokenBytes = 256;

    [[noreturn]] static void serve(int lifeline, int portPipe) {
        try {
            test::FakeBackend backend;
            // Forgets the uploads between rounds so that they do not pile up.
            backend.route("POST", "/bench/forget", [&backend](const test::ReceivedRequest&) {
                backend.clearRequests();
                backend.state<test::AttachmentsState>().clear();
                return test::Reply::empty(204);
            });
            const quint16 port = backend.port();
            QByteArray token = bench::signInAdministrator(backend, {QStringLiteral("acme")})
                                   .authorization.sliced(qsizetype(sizeof "Bearer ") - 1);
            token = token.leftJustified(tokenBytes, '\0', true);
            if (write(portPipe, &port, sizeof port) == sizeof port &&
                write(portPipe, token.constData(), tokenBytes) == tokenBytes) {
                char byte;
                while (read(lifeline, &byte, 1) > 0) {
                }
            }
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }

    pid_t m_child = -1;
    int m_lifeline = -1;
    QString m_baseUrl;
    QString m_token;
};

constexpr qint64 mebibyte = 1024 * 1024;

// An attachment of `mebibytes` incompressible MiB and a backend that keeps what it is sent.
struct Setup {
    explicit Setup(qint64 mebibytes)
        : bytes(mebibytes * mebibyte) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(mebibyte, Qt::Uninitialized);
        for (qint64 i = 0; i < mebibytes; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            file.write(chunk);
        }
        // The product's client sends the session's token from the preferences, as after a sign-in.
        test::awaitResult(
            preferences->setString(QString(authTokenPreferenceKey), dpapiProtect(backend.token())));
    }
    void forget() {
        QNetworkReply* reply =
            network.post(QNetworkRequest(QUrl(backend.baseUrl() + "/bench/forget")), QByteArray());
        test::awaitResult(awaitFinished(reply));
        reply->deleteLater();
    }

    qint64 bytes;
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("ritning.pdf"));
    std::shared_ptr<PreferenceStore> preferences =
        std::make_shared<PreferenceStore>(folder.filePath("prefs"));
    BackendProcess backend;
    QNetworkAccessManager network;
};

// Runs one round per iteration and reports how far the peak resident size rose above the start.
template <typename Round>
void measure(benchmark::State& state, Setup& setup, Round round) {
    round(); // the first connection and the server's buffers are not what is measured
    setup.forget();
    resetPeakResident();
    const qint64 start = statusKib("VmRSS");
    for (auto _ : state) {
        round();
        state.PauseTiming();
        setup.forget();
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_MiB"] = double(statusKib("VmHWM") - start) / 1024.0;
    state.SetBytesProcessed(state.iterations() * setup.bytes);
}

// The attachment store: the file part streamed from disk through the backend client's interceptors.
void BM_CommitAttachmentUpload(benchmark::State& state) {
    Setup setup(state.range(0));
    CommitAttachmentStore store(createCommitApiClient(setup.preferences, setup.backend.baseUrl()));
    measure(state, setup, [&] {
        benchmark::DoNotOptimize(
            test::awaitResult(store.uploadAttachment(QStringLiteral("acme"), setup.path, {}), 60s).urlPath);
    });
}
VEMLOK_BENCHMARK(BM_CommitAttachmentUpload)
    ->Arg(maxCommitAttachmentBytes / mebibyte)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5);

// Beyond the store's 20 MiB: the same streamed file part through the same backend client, for a file
// whose size would show in memory if it were read whole.
void BM_StreamedFilePartUpload(benchmark::State& state) {
    Setup setup(state.range(0));
    const auto client = createCommitApiClient(setup.preferences, setup.backend.baseUrl());
    measure(state, setup, [&] {
        MultipartPart file{.name = "file",
                           .fileName = QStringLiteral("ritning.pdf"),
                           .contentType = "application/pdf",
                           .openBody = [&setup]() -> std::unique_ptr<QIODevice> {
                               auto device = std::make_unique<QFile>(setup.path);
                               device->open(QIODevice::ReadOnly);
                               return device;
                           }};
        auto sending = client->fetch({.method = "POST",
                                      .path = QStringLiteral("/api/zevivov/attachments/upload"),
                                      .body = MultipartBody{{.name = "companyId", .data = "acme"}, file}});
        benchmark::DoNotOptimize(test::awaitResult(std::move(sending), 300s).statusCode);
    });
}
VEMLOK_BENCHMARK(BM_StreamedFilePartUpload)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same form posted on a bare QNetworkAccessManager, streaming the same file.
void BM_BareNetworkAccessManagerUpload(benchmark::State& state) {
    Setup setup(state.range(0));
    QNetworkAccessManager& network = setup.network;
    QNetworkRequest request(
        QUrl(setup.backend.baseUrl() + QStringLiteral("/api/zevivov/attachments/upload")));
    request.setRawHeader("Authorization", "Bearer " + setup.backend.token().toUtf8());
    measure(state, setup, [&] {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart company;
        company.setRawHeader("Content-Disposition", "form-data; name=\"companyId\"");
        company.setBody("acme");
        form->append(company);
        QHttpPart file;
        file.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\"ritning.pdf\"");
        file.setRawHeader("Content-Type", "application/pdf");
        auto* device = new QFile(setup.path, form);
        device->open(QIODevice::ReadOnly);
        file.setBodyDevice(device);
        form->append(file);
        QNetworkReply* reply = network.post(request, form);
        form->setParent(reply);
        test::awaitResult(awaitFinished(reply), 300s);
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
    });
}
VEMLOK_BENCHMARK(BM_BareNetworkAccessManagerUpload)
    ->Arg(maxCommitAttachmentBytes / mebibyte)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5);
VEMLOK_BENCHMARK(BM_BareNetworkAccessManagerUpload)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
} // namespace vemlok
