/*
 * Builds a small web site for each branding record and serves it from the fake backend. siteOf()
 * fills a page and a style sheet with the record's name, logo and palette; installDemoWebsites()
 * does this for all records up front and keeps the results by company id. Two route handlers share
 * that table, and a third serves a fixed page.
 */
#include "demo_world/demo_websites.h"

#include "fake_backend/fake_backend.h"

#include <QHash>

#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

struct Site {
    QByteArray page;
    QByteArray styleSheet;
};

// An index past the end gives the last colour, so a palette of one serves for every use: index 1
// becomes min(1, 0) = 0. An empty palette makes at() throw.
QByteArray colour(const nlohmann::ordered_json& palette, std::size_t index) {
    return QByteArray::fromStdString(palette.at(std::min(index, palette.size() - 1)).get<std::string>());
}

// Id, name and palette are required and throw when missing; a missing logo leaves the image source
// empty. The first colour appears in the theme colour, style attributes and linked sheet, the
// second only in the style element and the last in the sheet's footer rule, so each place can be
// told apart by its colour if the palette has three or more.
Site siteOf(const nlohmann::ordered_json& record) {
    const auto& palette = record.at("paletteHex");
    const QByteArray id = QByteArray::fromStdString(record.at("companyId").get<std::string>());
    const QByteArray name = QByteArray::fromStdString(record.at("companyName").get<std::string>());
    const QByteArray logo = QByteArray::fromStdString(record.value("logoUrl", std::string()));
    Site site;
    site.styleSheet = ":root { --brand-primary: " + colour(palette, 0) +
                      "; }\n.btn-primary { background: var(--brand-primary); }\nfooter { color: " +
                      colour(palette, palette.size() - 1) + "; }\n";
    site.page = "<!doctype html><html lang=\"sv\"><head><meta charset=\"utf-8\"><title>" + name +
                "</title><meta name=\"theme-color\" content=\"" + colour(palette, 0) +
                "\"><link rel=\"stylesheet\" href=\"/demo/webb/" + id +
                "/stil.css\"><style>.notis { color: " + colour(palette, 1) +
                "; }</style></head><body><header class=\"hero\"><img alt=\"Logo\" src=\"" + logo +
                "\"><nav style=\"background:" + colour(palette, 0) +
                "\">Hem · Lediga objekt · Kontakt</nav></header><main><h1>" + name +
                "</h1><p class=\"notis\">Välkommen!</p><a class=\"btn-primary\" style=\"background:" +
                colour(palette, 0) + "\" href=\"/demo/webb/" + id +
                "/lediga-objekt\">Lediga objekt</a></main></body></html>";
    return site;
}

const QByteArray vacantObjects = R"(<!doctype html><html lang="sv"><head><meta charset="utf-8">
<title>Lediga objekt – Strandviks Bostäder AB</title></head><body><h1>Lediga objekt</h1>
<ul class="objekt">
<li class="objekt"><h2>Kortedala 7:19</h2><p class="adress">Kortedala torg 4, 415 05 Göteborg</p><p>3 rum och kök, 74 m²</p></li>
<li class="objekt"><h2>Majorna 2:14</h2><p class="adress">Karl Johansgatan 52, 414 55 Göteborg</p><p>2 rum och kök, 58 m²</p></li>
<li class="objekt"><h2>Lundby 11:3</h2><p class="adress">Herkulesgatan 18, 417 01 Göteborg</p><p>Lokal, 120 m²</p></li>
</ul></body></html>)";

} // namespace

void installDemoWebsites(FakeBackend& backend, const nlohmann::ordered_json& branding) {
    // Both handlers outlive this function and share ownership of the table, which is not changed
    // once the loop is done. A repeated company id replaces the earlier site.
    auto sites = std::make_shared<QHash<QString, Site>>();
    for (const auto& record : branding)
        sites->insert(QString::fromStdString(record.at("companyId").get<std::string>()), siteOf(record));
    backend.route("GET", "/demo/webb/:company", [sites](const ReceivedRequest& request) {
        const auto site = sites->constFind(request.pathParams.value(QStringLiteral("company")));
        return site == sites->cend() ? Reply::empty(404) : Reply::raw(site->page, "text/html; charset=utf-8");
    });
    backend.route("GET", "/demo/webb/:company/stil.css", [sites](const ReceivedRequest& request) {
        const auto site = sites->constFind(request.pathParams.value(QStringLiteral("company")));
        return site == sites->cend() ? Reply::empty(404)
                                     : Reply::raw(site->styleSheet, "text/css; charset=utf-8");
    });
    // The company is fixed in the path, which matches the link that siteOf() writes for the id
    // "strandvik".
    backend.route("GET", "/demo/webb/strandvik/lediga-objekt", [](const ReceivedRequest&) {
        return Reply::raw(vacantObjects, "text/html; charset=utf-8");
    });
}

} // namespace vemlok::test
