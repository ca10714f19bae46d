// The branding worker: parses the web pages the application sends over the standard input and
// answers with what the branding import reads from each, one page after another, until the input
// ends. It runs apart from the application so that a page that keeps the parser busy is stopped
// by ending this process when its import ends.

#include "core/worker/worker_program.h"
#include "shared/services/branding/branding_page_worker.h"

namespace {

// Room for the parsed tree of the largest page an import fetches.
constexpr std::size_t addressSpaceLimit = std::size_t(1024) << 20;

} // namespace

int main() {
    using namespace vemlok;
    worker_program::limitResources(addressSpaceLimit);
    return worker_program::serveRequests([](const QByteArray& page, const worker_program::Reply& reply) {
        return reply(branding_worker::answer(page));
    });
}
