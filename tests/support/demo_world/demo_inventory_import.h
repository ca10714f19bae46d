#pragma once

#include <QString>

namespace vemlok::test {

class FakeBackend;

// Seeds the inventory import of the demonstration world: what the backend finds on Strandvik's page
// of vacant objects ("/demo/webb/strandvik/lediga-objekt": three objects, each with its apartment or
// premises) and the rows of the sample file "fastigheter.csv".
void seedDemoInventoryImport(FakeBackend& backend);

// Writes "fastigheter.csv" into the folder; throws std::runtime_error when it cannot.
void writeInventorySampleFile(const QString& folder);

} // namespace vemlok::test
