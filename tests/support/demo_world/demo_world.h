#pragma once

#include "fake_backend/accounts_state.h"

#include <QDate>
#include <QList>
#include <QString>

namespace vemlok::test {

class FakeBackend;

// A property that an account of another company can ask for with its transfer code.
struct TransferExample {
    QString code;
    QString propertyName;
    QString companyName;
};

struct DemoWorld {
    // The accounts that sign in, with the passwords made for this start, in the order of the world file.
    QList<Account> accounts;
    TransferExample transferExample;
    // The master administrator, with the password made for this start.
    Account masterAdmin;
};

// Fills the backend with the demonstration world of demo_world.json: companies, accounts and their
// colleagues, branding, properties with their compliance checks, units, journal entries, work orders,
// transfer requests, unread notifications, global and company quick commands, and the master
// administrator. Dates are days relative to `today`, and the pictures and PDF documents
// are drawn and served by the backend itself (so a QGuiApplication must exist). Throws
// std::runtime_error when the world file is malformed.
DemoWorld seedDemoWorld(FakeBackend& backend, QDate today = QDate::currentDate());

} // namespace vemlok::test
