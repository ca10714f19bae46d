/*
 * Keeps remembered sign-ins as one protected JSON text under a single preference key. Loading
 * unprotects, parses and sorts the list, and a failure on the way gives an empty one. A change
 * loads the whole list, edits it and writes it back, so overlapping changes could lose one
 * another's work; save and remove therefore hand saveNow and removeNow to m_changes instead of
 * calling them directly. Addresses are trimmed and lower-cased before they are stored or looked
 * up.
 */
#include "shared/services/auth/saved_accounts_store.h"

#include "core/json/json_reader.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "shared/services/auth/windows_dpapi.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok {
namespace {

const QString storageKey = QStringLiteral("vq_saved_accounts");
constexpr qsizetype maxAccounts = 10;

QString normalizedEmail(const QString& email) {
    return email.trimmed().toLower();
}

// Gives nothing for an entry without a text e-mail and password or with a blank e-mail, so load
// skips that entry and keeps the rest.
std::optional<SavedAccount> accountFromJson(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    const auto email = value.find("email");
    const auto password = value.find("password");
    if (email == value.end() || !email->is_string() || password == value.end() || !password->is_string())
        return std::nullopt;
    SavedAccount account{.email = asString(*email),
                         .password = asString(*password),
                         .lastUsedAt = Timestamp::fromMicrosecondsSinceEpoch(0, Timestamp::Kind::Local)};
    if (account.email.trimmed().isEmpty())
        return std::nullopt;
    // Whatever stands there is read as text; what is not a date dates the account at the epoch.
    const auto lastUsed = value.find("lastUsedAt");
    const QString lastUsedText = lastUsed == value.end() ? QStringLiteral("null")
                                 : lastUsed->is_string() ? asString(*lastUsed)
                                                         : QString::fromUtf8(dumpJson(*lastUsed));
    if (const auto time = Timestamp::parse(lastUsedText))
        account.lastUsedAt = *time;
    return account;
}

Json toJson(const SavedAccount& account) {
    return Json{{"email", account.email.toStdString()},
                {"password", account.password.toStdString()},
                {"lastUsedAt", account.lastUsedAt.toIso8601().toStdString()}};
}

// Expects an address already passed through normalizedEmail: the stored side is lower-cased here
// but not trimmed.
QList<SavedAccount> withoutEmail(QList<SavedAccount> accounts, const QString& normalized) {
    accounts.removeIf(
        [&normalized](const SavedAccount& account) { return account.email.toLower() == normalized; });
    return accounts;
}

} // namespace

SavedAccountsStore::SavedAccountsStore(std::shared_ptr<PreferenceStore> preferences)
    : m_preferences(std::move(preferences)) {}

Task<QList<SavedAccount>> SavedAccountsStore::load() const {
    // The coroutine's own reference keeps the preferences alive across the await even if this
    // store is gone by then.
    const auto preferences = m_preferences;
    try {
        const auto stored = co_await preferences->getString(storageKey);
        if (!stored || stored->isEmpty())
            co_return QList<SavedAccount>();
        const Json document = parseJson(dpapiUnprotect(*stored));
        QList<SavedAccount> accounts;
        if (document.is_array()) {
            for (const Json& item : document) {
                if (auto account = accountFromJson(item))
                    accounts += std::move(*account);
            }
        }
        // Newest first, which saveNow relies on when it cuts the list. Equal times, such as
        // several entries at the epoch, keep their stored order.
        std::stable_sort(accounts.begin(), accounts.end(), [](const SavedAccount& a, const SavedAccount& b) {
            return a.lastUsedAt > b.lastUsedAt;
        });
        co_return accounts;
    } catch (...) {
        // Foreign, damaged or unreadable: nothing is remembered, and the stored value stays as it is.
        co_return QList<SavedAccount>();
    }
}

Task<void> SavedAccountsStore::save(QString email, QString password) {
    // The lambda captures this, so the store must outlive the change.
    return m_changes.run([this, email = std::move(email), password = std::move(password)] {
        return saveNow(email, password);
    });
}

Task<void> SavedAccountsStore::remove(QString email) {
    return m_changes.run([this, email = std::move(email)] { return removeNow(email); });
}

Task<void> SavedAccountsStore::saveNow(QString email, QString password) {
    const QString normalized = normalizedEmail(email);
    if (normalized.isEmpty())
        co_return;
    const QList<SavedAccount> stored = co_await load();
    QList<SavedAccount> accounts = withoutEmail(stored, normalized);
    accounts.prepend(SavedAccount{.email = normalized, .password = password, .lastUsedAt = Timestamp::now()});
    // With ten other accounts stored, the new one makes eleven and the last, used longest ago, is
    // dropped. Taking the smaller size keeps a short list from being padded.
    accounts.resize(std::min(accounts.size(), maxAccounts));
    co_await write(accounts);
}

Task<void> SavedAccountsStore::removeNow(QString email) {
    const QList<SavedAccount> accounts = co_await load();
    const QList<SavedAccount> remaining = withoutEmail(accounts, normalizedEmail(email));
    // An unknown address leaves the sizes equal and nothing is written. The same holds after a
    // failed load, 0 against 0, so removing does not overwrite a value that could not be read.
    if (remaining.size() != accounts.size())
        co_await write(remaining);
}

// Replaces the whole stored list. It is no coroutine itself: the text is protected during the
// call, and the task handed back is the preference store's own.
Task<void> SavedAccountsStore::write(QList<SavedAccount> accounts) {
    Json list = Json::array();
    for (const SavedAccount& account : accounts)
        list.push_back(toJson(account));
    // Protection fails before anything is written.
    const QString protectedText = dpapiProtect(QString::fromUtf8(dumpJson(list)));
    return m_preferences->setString(storageKey, protectedText);
}

const Provider<std::shared_ptr<SavedAccountsStore>>
    savedAccountsStoreProvider(QStringLiteral("savedAccountsStoreProvider"), [](Ref& ref) {
        return std::make_shared<SavedAccountsStore>(ref.read(preferenceStoreProvider));
    });

} // namespace vemlok
