#pragma once

#include <nlohmann/json_fwd.hpp>

namespace vemlok::test {

class FakeBackend;

// The companies' web sites at "/demo/webb/<company>", made from their branding records (a style
// element, style attributes, a linked style sheet, a theme colour and a logo image), and Strandvik's
// page of vacant objects.
void installDemoWebsites(FakeBackend& backend, const nlohmann::ordered_json& branding);

} // namespace vemlok::test
