/*
 * Has a page parsed in a separate process and carries the result back as bytes.
 * parseBrandingPageApart starts the worker, sends it the page and waits for a single outcome: a
 * decoded reply, the loss of the worker or the end of the import. For the worker's side,
 * branding_worker::answer parses the request and encodes the page. decodePage reads the fields in
 * the order encodePage wrote them, so the two must change together.
 */
#include "shared/services/branding/branding_page_worker.h"

#include "core/worker/worker_process.h"
#include "shared/services/branding/website_fetcher.h"
#include "shared/services/branding/website_import_error.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QPointer>

#include <stdexcept>

namespace vemlok {
namespace {

WorkerProcess::Command& command() {
    static WorkerProcess::Command command;
    return command;
}

// An empty program stands for "not set", so setting an empty one brings back the default beside
// the running program.
WorkerProcess::Command workerCommand() {
    if (!command().program.isEmpty())
        return command();
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/vemlok_branding_worker"), {}};
}

std::exception_ptr unreadablePage() {
    return std::make_exception_ptr(
        WebsiteImportError("webbplatsens sida kunde inte läsas, så importen avbröts"));
}

// A short reply fails on the status and one with bytes left over on atEnd, so this belongs after
// the last field is read.
void checked(const QDataStream& stream) {
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        throw std::runtime_error("not a branding page message");
}

QByteArray encodePage(const BrandingPage& page) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(page.chunks.size());
    for (const SourceChunk& chunk : page.chunks)
        stream << chunk.content << qint32(chunk.context) << chunk.descriptor;
    // The flag keeps a missing theme colour apart from an empty one; the string is written either
    // way so that the layout stays fixed.
    stream << page.styleSheetHrefs << bool(page.themeColor) << page.themeColor.value_or(QString())
           << page.logoCandidates;
    return bytes;
}

BrandingPage decodePage(const QByteArray& bytes) {
    QDataStream stream(bytes);
    qint32 chunks = 0;
    stream >> chunks;
    if (chunks < 0)
        throw std::runtime_error("not a branding page message");
    BrandingPage page;
    // The count comes from the reply, so the loop also stops at the first failed read instead of
    // running on to a false count; checked then rejects the message.
    for (qint32 i = 0; i < chunks && stream.status() == QDataStream::Ok; ++i) {
        SourceChunk chunk;
        qint32 context = 0;
        stream >> chunk.content >> context >> chunk.descriptor;
        if (context < qint32(SourceContext::rawHtml) || context > qint32(SourceContext::linkedStylesheet))
            throw std::runtime_error("not a branding page message");
        chunk.context = SourceContext(context);
        page.chunks += std::move(chunk);
    }
    bool hasThemeColor = false;
    QString themeColor;
    stream >> page.styleSheetHrefs >> hasThemeColor >> themeColor >> page.logoCandidates;
    checked(stream);
    if (hasThemeColor)
        page.themeColor = std::move(themeColor);
    return page;
}

} // namespace

void setBrandingWorkerCommand(QString program, QStringList arguments) {
    command() = {std::move(program), std::move(arguments)};
}

Task<BrandingPage> parseBrandingPageApart(WebsiteFetcher& fetcher, QByteArray html) {
    TaskSource<BrandingPage> answer;
    // A reply, the loss of the worker and the end of the import can each arrive; the first settles
    // the answer and later ones are dropped.
    const auto settle = [answer](std::exception_ptr failure, std::optional<BrandingPage> page = {}) {
        if (answer.isDone())
            return;
        if (page)
            answer.setValue(std::move(*page));
        else
            answer.setException(std::move(failure));
    };
    WorkerProcess worker({.onReply =
                              [settle](QByteArray reply) {
                                  try {
                                      settle({}, decodePage(reply));
                                  } catch (const std::exception&) {
                                      settle(unreadablePage());
                                  }
                              },
                          .onGone = [settle] { settle(unreadablePage()); }});
    // The callback can outlive this coroutine's worker, so it holds a QPointer, which turns null
    // once the worker is destroyed.
    fetcher.onEnd([settle, running = QPointer<WorkerProcess>(&worker)](std::exception_ptr reason) {
        if (running)
            running->end();
        settle(std::move(reason));
    });
    worker.send(workerCommand(), html);
    // Drops the coroutine's own hold on the page's bytes, which would otherwise last for the whole
    // wait.
    html = {};
    // Leaving ends the worker, whether it answered or the import ended first.
    auto parsed = answer.task();
    co_return co_await std::move(parsed);
}

namespace branding_worker {

QByteArray answer(const QByteArray& request) {
    return encodePage(parseBrandingPage(QString::fromUtf8(request)));
}

} // namespace branding_worker

} // namespace vemlok
