#pragma once

#include <QString>

namespace vemlok::test {

// Writes the sample files that the application reads from disk (the onboarding wizard's
// "leverantorer.csv", semicolon-separated in Latin-1) into a folder below the temporary folder and
// returns that folder.
QString writeDemoSampleFiles();

} // namespace vemlok::test
