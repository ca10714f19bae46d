// The fake backend as a program, for running the application on one machine: listens on loopback,
// serves the demonstration world (demo_world/demo_world.json) with demo accounts whose passwords are
// new at every start, and runs until SIGINT or SIGTERM.

#include "demo_world/demo_documents.h"
#include "demo_world/demo_inventory_import.h"
#include "demo_world/demo_samples.h"
#include "demo_world/demo_world.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <exception>

namespace {

using vemlok::test::Account;
using vemlok::test::DemoWorld;
using vemlok::test::seedDemoWorld;
using vemlok::test::TransferExample;

// Used when --port is not given. It goes to the parser as text and comes back through the same
// range check as a port typed by the user.
constexpr quint16 defaultPort = 8787;

// Writes the sign-in data of this start to stdout. The passwords differ at every start, so this
// output is where a person at the terminal reads them.
void printWorld(const QString& baseUrl, const DemoWorld& world) {
    std::printf("Vemlok development backend on %s\n", qPrintable(baseUrl));
    std::printf("Demo accounts (the passwords are new at every start):\n");
    for (const Account& account : world.accounts)
        std::printf("  %-18s %-30s %s\n", qPrintable(account.roleName), qPrintable(account.email),
                    qPrintable(account.password));
    std::printf("  %-18s %-30s %s\n", "master", qPrintable(world.masterAdmin.email),
                qPrintable(world.masterAdmin.password));
    const TransferExample& example = world.transferExample;
    std::printf("Transfer code to request from another company: %s (%s, %s)\n", qPrintable(example.code),
                qPrintable(example.propertyName), qPrintable(example.companyName));
    // The process later sleeps in sigwait, and stdout is fully buffered when it goes to a pipe or
    // a file. Flushing here also shows the accounts before the import seeding and file writing
    // that follow, even if one of those throws.
    std::fflush(stdout);
}

// Adds `count` plain properties (nothing due) to each company of the administrator, for trying
// the application with a large inventory.
void seedLargeInventories(vemlok::test::FakeBackend& backend, int count) {
    auto& properties = backend.state<vemlok::test::PropertiesState>();
    for (const char* companyId : {"bjorkhaga", "strandvik"}) {
        // The records already there are read first and the new ones appended, because the list
        // handed to replaceCompany below stands for the whole company. With a count of 0 the loop
        // adds nothing and the same records go back.
        QList<nlohmann::ordered_json> records = properties.ofCompany(QString::fromLatin1(companyId));
        for (int i = 1; i <= count; ++i) {
            // Counting from 1, a count of 2 gives bjorkhaga the fingerprints "bjorkhaga-massa-1"
            // and "bjorkhaga-massa-2". The company id in front keeps them apart from the equally
            // numbered ones of strandvik.
            const std::string number = std::to_string(i);
            records.append(nlohmann::ordered_json{
                {"companyId", companyId},
                {"fingerprint", std::string(companyId) + "-massa-" + number},
                {"name", "Massahuset " + number},
                {"aliases", nlohmann::ordered_json::array()},
                {"sourceUrl", ""},
                {"address",
                 {{"street", "Provgatan " + number}, {"postalCode", "75320"}, {"city", "Uppsala"}}},
                {"discoveredAt", "2024-01-01T00:00:00.000Z"},
                {"updatedAt", "2024-01-01T00:00:00.000Z"}});
        }
        properties.replaceCompany(QString::fromLatin1(companyId), records);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // The demonstration documents are drawn with the system's fonts, which need a GUI application;
    // the backend never shows a window, so it needs no display either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vemlok_dev_backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vemlok development backend on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                        QStringLiteral("port"), QString::number(defaultPort));
    parser.addOption(portOption);
    const QCommandLineOption propertiesOption(
        QStringLiteral("properties-per-company"),
        QStringLiteral("Adds this many properties to each company of the administrator."),
        QStringLiteral("count"), QStringLiteral("0"));
    parser.addOption(propertiesOption);
    // Ends the program itself on --help, an unknown option or a missing value, so the code below
    // only sees a command line that parsed.
    parser.process(app);

    bool portValid = false;
    // toUInt reports failure for text, an empty value and negative numbers. The upper bound is
    // checked on the wide type, before the cast to quint16 below: 65536 would otherwise wrap to 0.
    const uint port = parser.value(portOption).toUInt(&portValid);
    if (!portValid || port == 0 || port > 65535) {
        std::fprintf(stderr, "vemlok_dev_backend: invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    bool countValid = false;
    // A negative count parses well as an int, so it needs its own test besides countValid.
    const int propertiesPerCompany = parser.value(propertiesOption).toInt(&countValid);
    if (!countValid || propertiesPerCompany < 0) {
        std::fprintf(stderr, "vemlok_dev_backend: invalid count: %s\n",
                     qPrintable(parser.value(propertiesOption)));
        // Exit code 2 stands for a bad command line, 1 for a failure while starting or seeding.
        return 2;
    }

    // Blocked before the server starts its threads, so that they inherit the mask and sigwait below
    // receives the signal.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A signal that arrives during seeding stays pending and is taken by sigwait later, so the
    // program then stops only after seeding has finished.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // Declared inside the try block, so an exception from its start is reported below, and it
        // is destroyed on leaving the block, after "Stopping." is printed.
        vemlok::test::FakeBackend backend{quint16(port)};
        const DemoWorld world = seedDemoWorld(backend);
        // Must follow seedDemoWorld, whose properties are then in the lists being extended.
        seedLargeInventories(backend, propertiesPerCompany);
        printWorld(backend.baseUrl(), world);
        vemlok::test::seedDemoDocumentImport(backend);
        vemlok::test::seedDemoInventoryImport(backend);
        std::printf("Sample files for the onboarding wizard: %s\n",
                    qPrintable(vemlok::test::writeDemoSampleFiles()));
        const QString documents = vemlok::test::writeSampleDocuments();
        vemlok::test::writeInventorySampleFile(documents);
        std::printf("Sample documents for the document import (and fastigheter.csv for the inventory "
                    "import): %s\n",
                    qPrintable(documents));
        std::fflush(stdout);
        int signal = 0;
        // The main thread runs no event loop; it sleeps here while the server's threads answer
        // requests. sigwait consumes the signal instead of letting it kill the process, so the
        // destructors run.
        sigwait(&stopSignals, &signal);
        std::printf("Stopping.\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vemlok_dev_backend: %s\n", error.what());
        return 1;
    }
    return 0;
}
