/*
 * Writes a small supplier list as a CSV file into a fixed folder below the temporary folder,
 * replacing the file of an earlier run.
 */
#include "demo_world/demo_samples.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace vemlok::test {

QString writeDemoSampleFiles() {
    const QString folder = QDir::temp().filePath(QStringLiteral("vemlok-exempel"));
    QDir().mkpath(folder);
    QFile suppliers(QDir(folder).filePath(QStringLiteral("leverantorer.csv")));
    // Also catches a folder that could not be created, since the result of mkpath() is not
    // checked.
    if (!suppliers.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + suppliers.fileName().toStdString());
    // The first and fourth rows are identical, and one amount has decimals.
    suppliers.write(QStringLiteral("leverantör;orgnr;belopp;kategori\n"
                                   "Björkås Ventilation AB;556677-1234;12500;OVK\n"
                                   "Göta Hiss & Lyft AB;556123-9876;8400;Hiss\n"
                                   "Strömma Elteknik AB;559001-4455;3150.50;El\n"
                                   "Björkås Ventilation AB;556677-1234;12500;OVK\n"
                                   "Åkesson Tak & Plåt;556432-1100;47800;Tak\n")
                        .toLatin1());
    return folder;
}

} // namespace vemlok::test
