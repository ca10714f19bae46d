#pragma once

#include "core/async/task.h"
#include "shared/services/branding/branding_page.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vemlok {

class WebsiteFetcher;

// The program that parses pages for the branding import: vemlok_branding_worker beside the running
// program unless set otherwise. A change takes effect for the next page.
void setBrandingWorkerCommand(QString program, QStringList arguments = {});

// Parses the page (see parseBrandingPage) in a worker process of its own, ended as soon as the
// import ends, so that no page keeps the parser busy after its import. Fails with what ended the
// import, or with WebsiteImportError when the worker could not parse the page.
Task<BrandingPage> parseBrandingPageApart(WebsiteFetcher& fetcher, QByteArray html);

namespace branding_worker {

// The worker's answer to a request, which is the page's bytes: the page parsed from them (as UTF-8,
// broken sequences read as replacement characters).
QByteArray answer(const QByteArray& request);

} // namespace branding_worker

} // namespace vemlok
