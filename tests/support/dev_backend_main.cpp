// The fake backend as a program, for running the application on one machine: listens on loopback,
// serves a demo company with demo accounts whose passwords are new at every start, and runs until
// SIGINT or SIGTERM.

#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <csignal>
#include <cstdio>
#include <exception>

namespace {

using vemlok::test::Account;
using vemlok::test::AccountsState;
using vemlok::test::Company;

constexpr quint16 defaultPort = 8787;

QString randomPassword() {
    // No look-alike characters (0/O, 1/l/I), so a password read off the terminal types right.
    static constexpr char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    constexpr int length = 16;
    QString password;
    for (int i = 0; i < length; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return password;
}

QList<Account> seedDemoData(AccountsState& accounts) {
    const Company company = accounts.addCompany({.name = QStringLiteral("Demo Fastigheter AB")});
    struct DemoUser {
        const char* email;
        const char* displayName;
        const char* roleName;
    };
    const DemoUser users[] = {
        {"admin@example.se", "Astrid Lindqvist", "admin"},
        {"forvaltare@example.se", "Erik Sandberg", "forvaltare"},
        {"fastighetsskotare@example.se", "Karin Holm", "fastighetsskotare"},
        {"privatkund@example.se", "Nils Bergström", "privatkund"},
    };
    QList<Account> seeded;
    for (const DemoUser& user : users)
        seeded.append(accounts.addAccount({.email = QString::fromUtf8(user.email),
                                           .password = randomPassword(),
                                           .displayName = QString::fromUtf8(user.displayName),
                                           .roleName = QString::fromUtf8(user.roleName),
                                           .companyId = company.id,
                                           .permittedCompanyIds = {company.id}}));
    return seeded;
}

void printAccounts(const QString& baseUrl, const QList<Account>& accounts) {
    std::printf("Vemlok development backend on %s\n", qPrintable(baseUrl));
    std::printf("Demo accounts (the passwords are new at every start):\n");
    for (const Account& account : accounts)
        std::printf("  %-18s %-30s %s\n", qPrintable(account.roleName), qPrintable(account.email),
                    qPrintable(account.password));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vemlok_dev_backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vemlok development backend on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                        QStringLiteral("port"), QString::number(defaultPort));
    parser.addOption(portOption);
    parser.process(app);

    bool portValid = false;
    const uint port = parser.value(portOption).toUInt(&portValid);
    if (!portValid || port == 0 || port > 65535) {
        std::fprintf(stderr, "vemlok_dev_backend: invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    // Blocked before the server starts its threads, so that they inherit the mask and sigwait below
    // receives the signal.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        vemlok::test::FakeBackend backend{quint16(port)};
        printAccounts(backend.baseUrl(), seedDemoData(backend.state<AccountsState>()));
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::printf("Stopping.\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vemlok_dev_backend: %s\n", error.what());
        return 1;
    }
    return 0;
}
