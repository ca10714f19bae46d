/*
 * Fills a fake backend with a complete demonstration world read from a JSON resource. readWorld()
 * loads the file and Expansion replaces its placeholders, so all later steps see real dates and
 * addresses. People and records then go into the backend's state objects, while pictures, files,
 * reports and web sites become routes. seedDemoWorld() runs these steps and returns the accounts
 * that can sign in, an example of a property transfer and the master administrator.
 */
#include "demo_world/demo_world.h"

#include "demo_world/demo_pictures.h"
#include "demo_world/demo_reports.h"
#include "demo_world/demo_websites.h"
#include "fake_backend/branding_routes.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/json_collection.h"
#include "fake_backend/notifications_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/quick_commands_routes.h"
#include "fake_backend/transfers_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "shared/config/master_admin_email.h"
#include "shared/services/property/property_transfer_code.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

const QString worldFile = QStringLiteral(":/vemlok/demo_world/demo_world.json");
constexpr char backendPrefix[] = "@backend/";

QString randomPassword() {
    // No look-alike characters (0/O, 1/l/I), so a password read off the terminal types right.
    static constexpr char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    constexpr int length = 16;
    QString password;
    // The size of the array counts its terminating zero, and bounded() excludes its upper limit,
    // so subtracting one leaves exactly the visible characters.
    for (int i = 0; i < length; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return password;
}

Json readWorld() {
    QFile file(worldFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("demo world: cannot read " + worldFile.toStdString());
    const QByteArray text = file.readAll();
    // With exceptions turned off, a syntax error gives a discarded value, which is no object
    // either, so the check below covers both cases.
    Json world = Json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (!world.is_object())
        throw std::runtime_error("demo world: the world file is not a JSON object");
    return world;
}

// Turns the world file's relative dates and backend addresses into real ones.
class Expansion {
public:
    Expansion(QDate today, QString baseUrl)
        : m_today(today)
        , m_baseUrl(std::move(baseUrl)) {}

    // Walks the whole tree and returns a changed copy. Keys, numbers, booleans and nulls stay as
    // they are; only string values are looked at.
    Json operator()(const Json& value) const {
        if (value.is_object()) {
            Json object = Json::object();
            for (const auto& [key, member] : value.items())
                object[key] = (*this)(member);
            return object;
        }
        if (value.is_array()) {
            Json array = Json::array();
            for (const Json& element : value)
                array.push_back((*this)(element));
            return array;
        }
        if (value.is_string())
            return text(QString::fromStdString(value.get<std::string>())).toStdString();
        return value;
    }

private:
    QString text(const QString& value) const {
        // The @ is reserved: a value that starts with it must be a known placeholder, and a
        // mistyped one throws instead of reaching the backend as text.
        if (!value.startsWith(u'@'))
            return value;
        // The prefix has 9 characters and its array 10, so mid(8) keeps the slash:
        // "@backend/demo/x" becomes the base address followed by "/demo/x". The base address must
        // therefore not end in a slash.
        if (value.startsWith(QLatin1String(backendPrefix)))
            return m_baseUrl + value.mid(int(sizeof backendPrefix) - 2);
        static const QRegularExpression relativeDay(
            QStringLiteral("^@today(?:([+-]\\d+))?(?: (\\d{2}):(\\d{2}))?$"));
        const QRegularExpressionMatch match = relativeDay.match(value);
        if (!match.hasMatch())
            throw std::runtime_error("demo world: unknown placeholder " + value.toStdString());
        // Without an offset the captured text is empty and toInt() gives 0, which means today;
        // "@today-3" gives three days ago.
        const QDate day = m_today.addDays(match.captured(1).toInt());
        // The time defaults to 08:00. The pattern accepts any two digits, so a time such as 25:00
        // gets this far and is rejected by the check below.
        const QTime time =
            match.hasCaptured(2) ? QTime(match.captured(2).toInt(), match.captured(3).toInt()) : QTime(8, 0);
        if (!time.isValid())
            throw std::runtime_error("demo world: invalid time in " + value.toStdString());
        // Day and time are meant in the local zone and written in UTC: in a zone one hour ahead,
        // 09:30 becomes 08:30:00.000Z, and a time shortly after midnight falls on the day before.
        return QDateTime(day, time).toUTC().toString(Qt::ISODateWithMs);
    }

    QDate m_today;
    QString m_baseUrl;
};

// Returns a reference into the world, which must outlive it. The exception names the missing
// section.
const Json& section(const Json& world, const char* key) {
    const auto found = world.find(key);
    if (found == world.end())
        throw std::runtime_error(std::string("demo world: missing section ") + key);
    return *found;
}

// A missing key or a value that is not an array gives an empty list; an element that is not a
// string throws.
QStringList texts(const Json& object, const char* key) {
    QStringList list;
    if (const auto found = object.find(key); found != object.end() && found->is_array())
        for (const Json& element : *found)
            list.append(QString::fromStdString(element.get<std::string>()));
    return list;
}

Account accountOf(const Json& person, const QString& password) {
    return Account{.userId = textOf(person, "userId"),
                   .email = textOf(person, "email"),
                   .password = password,
                   .displayName = textOf(person, "displayName"),
                   .roleName = textOf(person, "roleName"),
                   .companyId = textOf(person, "companyId"),
                   .permittedCompanyIds = texts(person, "permittedCompanyIds"),
                   .permittedPropertyIds = texts(person, "permittedPropertyIds")};
}

// Registers each company twice, by id and name for the accounts and as a full record for the
// company routes. Only the people of "accounts" get a password and are returned.
QList<Account> seedPeople(FakeBackend& backend, const Json& world) {
    auto& accounts = backend.state<AccountsState>();
    for (const Json& company : section(world, "companies")) {
        accounts.addCompany({.id = textOf(company, "id"), .name = textOf(company, "name")});
        backend.state<CompaniesState>().put(company);
    }
    QList<Account> signingIn;
    for (const Json& person : section(world, "accounts"))
        signingIn.append(accounts.addAccount(accountOf(person, randomPassword())));
    // Without a password nobody can sign in as a colleague: they are there to be assigned and named.
    for (const Json& person : section(world, "colleagues"))
        accounts.addAccount(accountOf(person, QString()));
    return signingIn;
}

void seedRecords(FakeBackend& backend, const Json& world) {
    for (const Json& record : section(world, "branding"))
        backend.state<BrandingSourcesState>().put(textOf(record, "companyId"), record);
    for (const Json& record : section(world, "properties"))
        backend.state<PropertiesState>().put(record);
    for (const Json& unit : section(world, "units"))
        backend.state<UnitsState>().put(unit);
    for (const Json& entry : section(world, "entries"))
        backend.state<ZevivovState>().put(entry);
    for (const Json& order : section(world, "workOrders"))
        backend.state<WorkOrdersState>().put(order);
    for (const Json& transfer : section(world, "transfers"))
        backend.state<TransfersState>().put(transfer);
    for (const Json& command : section(world, "quickCommands"))
        backend.state<QuickCommandsState>().put(command);
    // Takes a copy, because the user id is removed from the event and passed separately; it has to
    // be read before it is erased.
    for (Json event : section(world, "notifications")) {
        const QString userId = textOf(event, "userId");
        event.erase("userId");
        backend.state<NotificationsState>().addEvent(userId, std::move(event));
    }
}

// Each picture is drawn on its first request and kept for the backend's life.
void installPictureRoute(FakeBackend& backend, const Json& pictures) {
    struct Drawn {
        QMutex mutex;
        QHash<QString, QByteArray> bytes;
    };
    auto drawn = std::make_shared<Drawn>();
    // The handler holds its own copy of the picture table, as the caller's world is gone once
    // seeding ends.
    backend.route("GET", "/demo/bilder/:name", [pictures, drawn](const ReceivedRequest& request) {
        const QString name = request.pathParams.value(QStringLiteral("name"));
        // Held during the drawing too, so overlapping requests for one picture draw it once;
        // requests for other pictures wait meanwhile.
        QMutexLocker lock(&drawn->mutex);
        if (!drawn->bytes.contains(name)) {
            const auto spec = pictures.find(name.toStdString());
            // An unknown name is stored as empty bytes, so it is looked up only once. An unknown
            // kind also gives empty bytes, and both end in the 404 below.
            drawn->bytes.insert(name, spec == pictures.end() ? QByteArray() : drawDemoPicture(*spec));
        }
        const QByteArray bytes = drawn->bytes.value(name);
        return bytes.isEmpty() ? Reply::json({{"error", "Not found"}}, 404) : Reply::raw(bytes, "image/png");
    });
}

// The attachment files of the entries, served as text.
void installFileRoute(FakeBackend& backend, const Json& files) {
    backend.route("GET", "/demo/filer/:name", [files](const ReceivedRequest& request) {
        const auto file = files.find(request.pathParams.value(QStringLiteral("name")).toStdString());
        if (file == files.end())
            return Reply::json({{"error", "Not found"}}, 404);
        return Reply::raw(QByteArray::fromStdString(file->get<std::string>()), "text/csv; charset=utf-8");
    });
}

// The master administrator is named by a build setting, so the world file cannot hold the account.
Account seedMasterAdmin(FakeBackend& backend) {
    auto& accounts = backend.state<AccountsState>();
    // This company goes only into the accounts' state, not among the company records that
    // seedPeople() fills.
    accounts.addCompany({.id = QStringLiteral("master_admin"), .name = QStringLiteral("Master")});
    return accounts.addAccount({.userId = QStringLiteral("master-admin"),
                                .email = masterAdminEmail(),
                                .password = randomPassword(),
                                .displayName = QStringLiteral("Huvudadministratör"),
                                .roleName = QStringLiteral("admin"),
                                .companyId = QStringLiteral("master_admin"),
                                .permittedCompanyIds = {QStringLiteral("master_admin")}});
}

// Finds the property with the given fingerprint, then its company, and derives the transfer code
// from the fingerprint. A property whose company is not listed is passed over, so the search ends
// in the exception unless both are found.
TransferExample transferExampleOf(const Json& world) {
    const QString fingerprint = QString::fromStdString(section(world, "transferExample").get<std::string>());
    for (const Json& record : section(world, "properties")) {
        if (textOf(record, "fingerprint") != fingerprint)
            continue;
        for (const Json& company : section(world, "companies"))
            if (textOf(company, "id") == textOf(record, "companyId"))
                return {propertyTransferCode(fingerprint), textOf(record, "name"), textOf(company, "name")};
    }
    throw std::runtime_error("demo world: the transfer example names no property of a listed company");
}

} // namespace

// An exception leaves behind whatever was seeded before it, so a backend should not be used after
// a failed call.
DemoWorld seedDemoWorld(FakeBackend& backend, QDate today) {
    try {
        // The base address is written into the records here, so the backend must already have its
        // final one.
        const Json world = Expansion(today, backend.baseUrl())(readWorld());
        DemoWorld seeded{.accounts = seedPeople(backend, world), .transferExample = transferExampleOf(world)};
        seeded.masterAdmin = seedMasterAdmin(backend);
        seedRecords(backend, world);
        installPictureRoute(backend, section(world, "pictures"));
        installFileRoute(backend, section(world, "files"));
        installDemoReports(backend, today);
        installDemoWebsites(backend, section(world, "branding"));
        return seeded;
    } catch (const nlohmann::json::exception& error) {
        // Only JSON errors, such as a missing member or a wrong type, are reworded here; the
        // exceptions thrown above already carry the prefix and pass through unchanged.
        throw std::runtime_error(std::string("demo world: ") + error.what());
    }
}

} // namespace vemlok::test
