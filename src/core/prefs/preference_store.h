#pragma once

#include "core/prefs/preference_store_error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vemlok {

template <typename T>
class Task;

// The key-value store of texts and text lists that keeps the session, caches and user settings.
//
// It lives in one JSON file, "preferences.json", read once on a worker thread when first used. A key
// holds a text or a list of texts; reading it as the other kind gives none, just as for a missing key,
// while "" and an empty list are values of their own. Keys are listed in sorted order.
//
// Changes apply to the in-memory copy at once and in call order, also while the file is still being
// read. They reach the disk on a worker thread, so large values do not hold up the caller; rapid
// changes coalesce and the latest state always wins. The task of a change completes once the change is
// on disk; when the file cannot be written it fails with PreferenceStoreError and the in-memory copy
// keeps the change. An unreadable file fails every operation with PreferenceStoreError; a damaged one
// is moved aside as "preferences.json.damaged-<time>" and the store starts empty.
//
// Use it from the UI thread only. Destroying it waits until the changes applied so far are on disk
// (changes asked for while the file is still being read are applied, and written, after it is read).
class PreferenceStore final {
public:
    // The application data folder.
    static QString defaultFolder();

    explicit PreferenceStore(const QString& folder = defaultFolder());
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    QString filePath() const;

    Task<std::optional<QString>> getString(const QString& key) const;
    Task<std::optional<QStringList>> getStringList(const QString& key) const;
    Task<bool> containsKey(const QString& key) const;
    // The keys that begin with prefix (all keys for an empty prefix), sorted.
    Task<QStringList> keys(const QString& prefix = QString()) const;

    Task<void> setString(const QString& key, const QString& value);
    // Changes the value at once, like setString, but makes its text only when it is first needed: by
    // a read of the key, or by the write half a second later that takes every change made to it
    // meanwhile. A burst of changes to a large text thus joins and writes it once per half second.
    // A later change of the key drops makeValue unmade. For values that can be had again, as their
    // loss in a crash meanwhile costs nothing else. flush() and destruction write it at once.
    void setStringSoon(const QString& key, std::function<QString()> makeValue);
    Task<void> setStringList(const QString& key, const QStringList& value);
    Task<void> remove(const QString& key);

    // Completes when every change asked for so far is on disk; fails when the latest write failed.
    Task<void> flush();

private:
    class State;

    std::shared_ptr<State> m_state;
};

} // namespace vemlok
