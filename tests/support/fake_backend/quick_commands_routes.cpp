/*
 * Answers the quick command routes from the commands held in QuickCommandsState. Commands belong
 * to a company or, with the scope "global", to all of them, and writing a global one takes the
 * master administrator. The POST, PATCH and DELETE routes go through keeping, which adds that
 * check after the usual guard; the route by key writes an override under masterOnly instead.
 * Listing needs only read access to the company named.
 */
#include "fake_backend/quick_commands_routes.h"

#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/route_access.h"
#include "fake_backend/route_replies.h"

#include <QUuid>

#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

bool isGlobal(const Json& command) {
    return textOf(command, "scope") == QLatin1String("global");
}

// An absent companyId or scope filters nothing, and the filters combine: companyId=c1 with
// scope=global leaves only the global commands.
Reply list(FakeBackend& backend, const ReceivedRequest& request) {
    const auto companyId = request.queryValue(QStringLiteral("companyId"));
    const auto scope = request.queryValue(QStringLiteral("scope"));
    // Only the exact text "true" counts; an absent value or "1" leaves hidden commands out.
    const bool includeHidden = request.queryValue(QStringLiteral("includeHidden")) == QStringLiteral("true");
    Json commands = Json::array();
    for (const Json& command : backend.state<QuickCommandsState>().matching([&](const Json& c) {
             // Compared as JSON, so a command without "isHidden" is shown and a value of another
             // type does not throw.
             const bool hidden = c.value("isHidden", Json(false)) == Json(true);
             return (!companyId || isGlobal(c) || textOf(c, "companyId") == *companyId) &&
                    (!scope || textOf(c, "scope") == *scope) && (includeHidden || !hidden);
         }))
        commands.push_back(command);
    return Reply::json(commands);
}

Reply create(FakeBackend& backend, const ReceivedRequest& request) {
    Json body = bodyObject(request);
    if (textOf(body, "title").isEmpty())
        return failure(400, "title is required");
    // The id is set first because ordered_json keeps insertion order, so it leads the command in
    // the answer.
    Json command{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}};
    command.update(body);
    if (!command.contains("isHidden"))
        command["isHidden"] = false;
    backend.state<QuickCommandsState>().put(command);
    return Reply::json(command, 201);
}

// The global override of one built-in category: the one with that key is replaced in its place,
// else a new one is added.
Reply upsertByKey(FakeBackend& backend, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    if (textOf(body, "title").isEmpty())
        return failure(400, "title is required");
    auto& state = backend.state<QuickCommandsState>();
    const std::string key = request.pathParams.value(QStringLiteral("key")).toStdString();
    const QList<Json> existing =
        state.matching([&](const Json& c) { return isGlobal(c) && hasText(c, "key", key); }, 0, 1);
    // Reusing the id of the command found makes the write replace it; a new id would add a second
    // command with the same key. The command is built afresh and not merged, so a member of the
    // old override that the body leaves out is lost.
    Json command{{"id", existing.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()
                                           : existing.first()["id"].get<std::string>()},
                 {"scope", "global"},
                 {"key", key}};
    command.update(body);
    state.put(command);
    return Reply::json(command);
}

// Whether the write makes, changes or removes a global command: the body's or the stored command's scope.
bool touchesGlobal(const QuickCommandsState& commands, const ReceivedRequest& request) {
    // Both sides are needed. A PATCH of {"title": "x"} to a global command shows no scope in the
    // body, only in the stored command; a PATCH that sets the scope of a company's command to
    // "global" shows it only in the body.
    const auto stored = commands.find(request.pathParams.value(QStringLiteral("id")));
    return isGlobal(bodyObject(request)) || (stored && isGlobal(*stored));
}

// A company's administrators keep its commands; the global ones, which every company's entry form offers,
// are the master administrator's.
FakeBackend::Handler keeping(FakeBackend& backend, QList<TargetOf> targets, FakeBackend::Handler handler) {
    // The check runs inside the handler given to guarded, so the caller is known by then and
    // callerAccount may be dereferenced.
    return guarded(backend, anyOf({QStringLiteral("quickcommand.manage")}), std::move(targets),
                   [&backend, handler = std::move(handler)](const ReceivedRequest& request) {
                       if (touchesGlobal(backend.state<QuickCommandsState>(), request) &&
                           !isMasterAdministrator(*callerAccount(backend, request)))
                           return failure(403, "Forbidden");
                       return handler(request);
                   });
}

} // namespace

void installQuickCommandsRoutes(FakeBackend& backend) {
    auto& commands = backend.state<QuickCommandsState>();
    backend.route("GET", "/api/quick-commands",
                  guarded(backend, reading(), companyInQuery(),
                          [&backend](const ReceivedRequest& r) { return list(backend, r); }));
    backend.route("POST", "/api/quick-commands",
                  keeping(backend, {companyInBody()},
                          [&backend](const ReceivedRequest& r) { return create(backend, r); }));
    // Two targets, so moving a command to another company needs the right in both companies.
    backend.route("PATCH", "/api/quick-commands/:id",
                  keeping(backend, storedAndChanged(commands),
                          [&commands](const ReceivedRequest& r) { return patched(commands, r); }));
    backend.route(
        "PUT", "/api/quick-commands/by-key/:key",
        masterOnly(backend, [&backend](const ReceivedRequest& r) { return upsertByKey(backend, r); }));
    // A deletion has no changed form, so the stored command's company is the one target.
    backend.route("DELETE", "/api/quick-commands/:id",
                  keeping(backend, {storedObject(commands)},
                          [&commands](const ReceivedRequest& r) { return removed(commands, r); }));
}

} // namespace vemlok::test
