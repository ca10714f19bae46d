#pragma once

#include <QString>

namespace vemlok::test {

class FakeBackend;

// Seeds the document import of the demonstration world: three mapping rules of Björkhaga and the
// analysis answers of the sample documents.
void seedDemoDocumentImport(FakeBackend& backend);

// Writes the sample documents (an OVK protocol as PDF, an energy declaration as CSV and a JSON
// export) into a new folder under the system's temporary folder and returns its path. Throws
// std::runtime_error when a file cannot be written.
QString writeSampleDocuments();

} // namespace vemlok::test
