#pragma once

#include "fake_backend/fake_backend.h"
#include "fake_backend/reply.h"

namespace vemlok::test {

// Two company web sites for branding imports: "/webb/plain" shows no colour at all, "/webb/rich"
// three vivid colours and a logo image at "/logo.png".
inline void installBrandingTestSites(FakeBackend& backend) {
    backend.route("GET", "/webb/plain", [](const auto&) { return Reply::raw("<p>Hej</p>", "text/html"); });
    backend.route("GET", "/webb/rich", [](const auto&) {
        return Reply::raw(R"(<style>.a{color:#e30613} .b{color:#0080ff} .c{color:#00aa00}</style>
                             <img alt="Logo" src="/logo.png">)",
                          "text/html");
    });
}

} // namespace vemlok::test
