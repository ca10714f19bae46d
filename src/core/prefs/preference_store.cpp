#include "core/prefs/preference_store.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "core/prefs/preference_file.h"
#include "core/prefs/preference_file_writer.h"

#include <QDir>
#include <QStandardPaths>

#include <functional>
#include <type_traits>
#include <vector>

namespace vemlok {

namespace {

template <typename T>
std::optional<T> valueAs(const Preferences& preferences, const QString& key) {
    const auto it = preferences.constFind(key);
    if (it != preferences.cend())
        if (const auto* value = std::get_if<T>(&*it))
            return *value;
    return std::nullopt;
}

// Returns whether the preferences changed.
bool put(Preferences& preferences, const QString& key, PreferenceValue value) {
    // constFind: an unchanged value must not detach the copy the writer may still hold.
    const auto it = preferences.constFind(key);
    if (it != preferences.cend() && *it == value)
        return false;
    preferences.insert(key, std::move(value));
    return true;
}

Task<void> settle(Task<Task<void>> outer) {
    auto inner = co_await std::move(outer);
    co_await std::move(inner);
}

} // namespace

// The in-memory preferences, and the operations that wait for them while the file is being read.
class PreferenceStore::State final : public std::enable_shared_from_this<State> {
public:
    explicit State(QString path)
        : m_path(std::move(path))
        , m_writer(std::make_shared<PreferenceFileWriter>(m_path)) {}

    const QString& path() const { return m_path; }
    void waitForWrites() const { m_writer->waitUntilIdle(); }

    // Runs op on the preferences now when they are loaded, otherwise once loading ends, in call order.
    template <typename Op, typename R = std::invoke_result_t<Op, Preferences&>>
    Task<R> whenLoaded(Op op) {
        TaskSource<R> source;
        auto run = [source, op = std::move(op)](Preferences* preferences,
                                                std::exception_ptr loadError) mutable {
            if (loadError) {
                source.setException(loadError);
                return;
            }
            try {
                if constexpr (std::is_void_v<R>) {
                    op(*preferences);
                    source.setValue();
                } else {
                    source.setValue(op(*preferences));
                }
            } catch (...) {
                source.setException(std::current_exception());
            }
        };
        if (m_preferences) {
            run(&*m_preferences, nullptr);
        } else {
            m_waiting.push_back(std::move(run));
            if (!std::exchange(m_loading, true))
                load(shared_from_this()).detach();
        }
        return source.task();
    }

    // Applies change, which tells whether it changed anything, and writes the result.
    template <typename Change>
    Task<void> update(Change change) {
        return settle(whenLoaded([change = std::move(change), writer = m_writer](Preferences& preferences) {
            return change(preferences) ? writer->write(preferences) : makeReadyTask();
        }));
    }

    // Goes through the queue, so that changes still waiting for the file to be read are included.
    Task<void> flush() {
        return settle(whenLoaded([writer = m_writer](Preferences&) { return writer->flush(); }));
    }

private:
    static Task<void> load(std::shared_ptr<State> self) {
        std::exception_ptr error;
        try {
            // Named first: GCC 12 destroys a capturing lambda that is a temporary of a co_await twice.
            auto reading = runInBackground([path = self->m_path] { return readPreferenceFile(path); });
            self->m_preferences = co_await std::move(reading);
        } catch (...) {
            error = std::current_exception();
        }
        self->m_loading = false;
        // A failed load is tried again by the next operation.
        for (auto& run : std::exchange(self->m_waiting, {}))
            run(self->m_preferences ? &*self->m_preferences : nullptr, error);
    }

    const QString m_path;
    const std::shared_ptr<PreferenceFileWriter> m_writer;
    std::optional<Preferences> m_preferences;
    bool m_loading = false;
    std::vector<std::function<void(Preferences*, std::exception_ptr)>> m_waiting;
};

QString PreferenceStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

PreferenceStore::PreferenceStore(const QString& folder)
    : m_state(std::make_shared<State>(QDir(folder).filePath(QStringLiteral("preferences.json")))) {}

PreferenceStore::~PreferenceStore() {
    m_state->waitForWrites();
}

QString PreferenceStore::filePath() const {
    return m_state->path();
}

Task<std::optional<QString>> PreferenceStore::getString(const QString& key) const {
    return m_state->whenLoaded(
        [key](const Preferences& preferences) { return valueAs<QString>(preferences, key); });
}

Task<std::optional<QStringList>> PreferenceStore::getStringList(const QString& key) const {
    return m_state->whenLoaded(
        [key](const Preferences& preferences) { return valueAs<QStringList>(preferences, key); });
}

Task<bool> PreferenceStore::containsKey(const QString& key) const {
    return m_state->whenLoaded([key](const Preferences& preferences) { return preferences.contains(key); });
}

Task<QStringList> PreferenceStore::keys(const QString& prefix) const {
    return m_state->whenLoaded([prefix](const Preferences& preferences) {
        // Sorted keys: those with the prefix form one run starting at its lower bound.
        QStringList keys;
        for (auto it = preferences.lowerBound(prefix);
             it != preferences.cend() && it.key().startsWith(prefix); ++it)
            keys.append(it.key());
        return keys;
    });
}

Task<void> PreferenceStore::setString(const QString& key, const QString& value) {
    return m_state->update([key, value](Preferences& preferences) { return put(preferences, key, value); });
}

Task<void> PreferenceStore::setStringList(const QString& key, const QStringList& value) {
    return m_state->update([key, value](Preferences& preferences) { return put(preferences, key, value); });
}

Task<void> PreferenceStore::remove(const QString& key) {
    return m_state->update([key](Preferences& preferences) { return preferences.remove(key) > 0; });
}

Task<void> PreferenceStore::flush() {
    return m_state->flush();
}

} // namespace vemlok
