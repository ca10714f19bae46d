#include "core/prefs/preference_store.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "core/async/when_all.h"
#include "core/prefs/preference_file.h"
#include "core/prefs/preference_file_writer.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <vector>

namespace vemlok {

namespace {

// Texts longer than this live in files of their own, so that a change of one does not rewrite
// the others, and start-up reads none of them.
constexpr qsizetype largeTextLength = 64 * 1024;

// How long a large value changed with setSoon waits for more changes before it is written.
constexpr std::chrono::milliseconds deferredWriteDelay(500);

bool isLarge(const PreferenceValue& value) {
    const auto* text = std::get_if<QString>(&value);
    return text && text->size() > largeTextLength;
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

// The file of a large value, named after its key.
QString largeFileName(const QString& key) {
    return QString::fromLatin1(key.toUtf8().toPercentEncoding()) + QStringLiteral(".json");
}

std::optional<QString> keyOfLargeFile(const QString& fileName) {
    if (!fileName.endsWith(QStringLiteral(".json")))
        return std::nullopt;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(fileName.chopped(5).toLatin1()));
}

// The preferences as held in memory: the small ones from the preference file, and the large ones,
// each read from its own file when first asked for.
struct Contents {
    Preferences small;
    QMap<QString, std::optional<QString>> large; // none: on disk, not read yet

    QStringList keys(const QString& prefix) const {
        // Sorted keys: those with the prefix form one run starting at its lower bound.
        QStringList keys;
        for (auto it = small.lowerBound(prefix); it != small.cend() && it.key().startsWith(prefix); ++it)
            keys.append(it.key());
        for (auto it = large.lowerBound(prefix); it != large.cend() && it.key().startsWith(prefix); ++it)
            keys.append(it.key());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

// Reads the preference file and lists the large values beside it. Large texts still inside the
// preference file (as it was written before) move to files of their own first.
Contents readContents(const QString& path, const QString& largeFolder) {
    Contents contents{.small = readPreferenceFile(path)};
    const QDir folder(largeFolder);
    for (const QString& fileName : folder.entryList({QStringLiteral("*.json")}, QDir::Files))
        if (const auto key = keyOfLargeFile(fileName))
            contents.large.insert(*key, std::nullopt);
    bool moved = false;
    for (auto it = contents.small.begin(); it != contents.small.end();) {
        // A value in both places was being moved: its own file is the newer one.
        if (contents.large.contains(it.key())) {
            it = contents.small.erase(it);
            moved = true;
        } else if (isLarge(*it)) {
            writePreferenceFile(folder.filePath(largeFileName(it.key())), {{it.key(), *it}});
            contents.large.insert(it.key(), std::get<QString>(*it));
            it = contents.small.erase(it);
            moved = true;
        } else {
            ++it;
        }
    }
    if (moved)
        writePreferenceFile(path, contents.small);
    return contents;
}

// The text of a large value's file; none when it holds none.
std::optional<QString> readLargeText(const QString& path, const QString& key) {
    const Preferences stored = readPreferenceFile(path);
    const auto found = stored.constFind(key);
    if (found == stored.cend())
        return std::nullopt;
    if (const auto* text = std::get_if<QString>(&*found))
        return *text;
    return std::nullopt;
}

} // namespace

// The in-memory preferences, and the operations that wait for them while the file is being read.
class PreferenceStore::State final : public std::enable_shared_from_this<State> {
public:
    explicit State(QString path)
        : m_path(std::move(path))
        , m_largeFolder(m_path.chopped(QStringLiteral(".json").size()))
        , m_writer(std::make_shared<PreferenceFileWriter>(m_path)) {}

    const QString& path() const { return m_path; }
    // Writes what waits for later and blocks until every write so far is on disk.
    void close() {
        m_closing = true;
        writeDeferred();
        m_writer->waitUntilIdle();
        for (const auto& writer : m_largeWriters)
            writer->waitUntilIdle();
    }

    // Runs op on the contents now when they are loaded, otherwise once loading ends, in call order.
    template <typename Op, typename R = std::invoke_result_t<Op, Contents&>>
    Task<R> whenLoaded(Op op) {
        TaskSource<R> source;
        auto run = [source, op = std::move(op)](Contents* contents, std::exception_ptr loadError) mutable {
            if (loadError) {
                source.setException(loadError);
                return;
            }
            try {
                if constexpr (std::is_void_v<R>) {
                    op(*contents);
                    source.setValue();
                } else {
                    source.setValue(op(*contents));
                }
            } catch (...) {
                source.setException(std::current_exception());
            }
        };
        if (m_contents) {
            run(&*m_contents, nullptr);
        } else {
            m_waiting.push_back(std::move(run));
            if (!std::exchange(m_loading, true))
                load(shared_from_this()).detach();
        }
        return source.task();
    }

    // The value of key, reading a large one from its file when it is first asked for.
    Task<std::optional<PreferenceValue>> value(QString key) {
        auto lookup = whenLoaded([self = shared_from_this(),
                                  key](Contents& contents) -> std::optional<std::optional<PreferenceValue>> {
            self->make(contents, key);
            if (const auto found = contents.small.constFind(key); found != contents.small.cend())
                return std::optional<PreferenceValue>(*found);
            const auto large = contents.large.constFind(key);
            if (large == contents.large.cend())
                return std::optional<PreferenceValue>();
            if (*large)
                return std::optional<PreferenceValue>(**large);
            return std::nullopt; // on disk only
        });
        const auto self = shared_from_this();
        auto known = co_await std::move(lookup);
        if (known)
            co_return std::move(*known);
        // Named first: GCC 12 destroys a capturing lambda that is a temporary of a co_await twice.
        auto reading = runInBackground([path = largePath(key), key] { return readLargeText(path, key); });
        const std::optional<QString> text = co_await std::move(reading);
        // A change made meanwhile wins over what the file held.
        auto& contents = *self->m_contents;
        if (const auto found = contents.small.constFind(key); found != contents.small.cend())
            co_return *found;
        const auto large = contents.large.find(key);
        if (large == contents.large.end())
            co_return std::nullopt;
        if (!*large) {
            if (!text) {
                contents.large.erase(large);
                co_return std::nullopt;
            }
            *large = *text;
        }
        co_return PreferenceValue(**large);
    }

    Task<void> set(QString key, PreferenceValue value) {
        return settle(whenLoaded([self = shared_from_this(), key, value](Contents& contents) {
            Applied applied = self->apply(contents, key, value);
            // A change left for later is written now as well: this task completes once it is on disk.
            if (self->m_deferred.remove(key) || applied.largeChanged)
                applied.writes.push_back(self->writeLarge(contents, key));
            return whenAll(std::move(applied.writes));
        }));
    }

    void setSoon(QString key, std::function<QString()> makeValue) {
        whenLoaded([self = shared_from_this(), key, makeValue = std::move(makeValue)](Contents& contents) {
            self->m_unmade.insert(key, makeValue);
            // Listed from now on: a key of neither kind becomes a large one until its value is made.
            if (!contents.small.contains(key) && !contents.large.contains(key))
                contents.large.insert(key, std::nullopt);
            if (self->m_closing) {
                // Applied after the store was destroyed (it was still being read): no later comes.
                self->writeMade(contents, key);
                return;
            }
            if (self->m_deferred.isEmpty())
                QTimer::singleShot(deferredWriteDelay, [weak = self->weak_from_this()] {
                    if (const auto state = weak.lock())
                        state->writeDeferred();
                });
            self->m_deferred.insert(key);
        }).detach();
    }

    Task<void> remove(QString key) {
        return settle(whenLoaded([self = shared_from_this(), key](Contents& contents) {
            self->m_deferred.remove(key);
            self->m_unmade.remove(key);
            std::vector<Task<void>> writes;
            if (contents.small.remove(key) > 0)
                writes.push_back(self->m_writer->write(contents.small));
            if (contents.large.remove(key) > 0)
                writes.push_back(self->largeWriter(key)->write({}));
            return whenAll(std::move(writes));
        }));
    }

    // Goes through the queue, so that changes still waiting for the file to be read are included.
    Task<void> flush() {
        return settle(whenLoaded([self = shared_from_this()](Contents&) {
            self->writeDeferred();
            std::vector<Task<void>> flushes;
            flushes.push_back(self->m_writer->flush());
            for (const auto& writer : self->m_largeWriters)
                flushes.push_back(writer->flush());
            return whenAll(std::move(flushes));
        }));
    }

    // Makes the key's value if it is still to be made, and puts it in the contents. A large value's
    // own file is left to the deferred write, which the key is already waiting for.
    void make(Contents& contents, const QString& key) {
        const std::function<QString()> makeValue = m_unmade.take(key);
        if (!makeValue)
            return;
        for (Task<void>& write : apply(contents, key, makeValue()).writes)
            std::move(write).detach();
    }

private:
    struct Applied {
        std::vector<Task<void>> writes;
        bool largeChanged = false; // the large value's own file is left to the caller
    };

    // Puts the value in the contents and starts the writes it needs, except that of a changed
    // large value's own file. A value still to be made is dropped: this one replaces it.
    Applied apply(Contents& contents, const QString& key, const PreferenceValue& value) {
        m_unmade.remove(key);
        Applied applied;
        if (isLarge(value)) {
            if (contents.small.remove(key) > 0)
                applied.writes.push_back(m_writer->write(contents.small));
            auto& held = contents.large[key];
            applied.largeChanged = !(held && *held == std::get<QString>(value));
            if (applied.largeChanged)
                held = std::get<QString>(value);
        } else {
            m_deferred.remove(key);
            if (contents.large.remove(key) > 0)
                applied.writes.push_back(largeWriter(key)->write({}));
            if (put(contents.small, key, value))
                applied.writes.push_back(m_writer->write(contents.small));
        }
        return applied;
    }

    Task<void> writeLarge(const Contents& contents, const QString& key) {
        return largeWriter(key)->write({{key, **contents.large.constFind(key)}});
    }

    // Makes the value and writes it now when it is a large one.
    void writeMade(Contents& contents, const QString& key) {
        make(contents, key);
        if (const auto large = contents.large.constFind(key); large != contents.large.cend() && *large)
            writeLarge(contents, key).detach();
    }

    // The values changed with setSoon since their last write.
    void writeDeferred() {
        if (!m_contents)
            return;
        for (const QString& key : std::exchange(m_deferred, {}))
            writeMade(*m_contents, key);
    }

    QString largePath(const QString& key) const { return QDir(m_largeFolder).filePath(largeFileName(key)); }

    const std::shared_ptr<PreferenceFileWriter>& largeWriter(const QString& key) {
        auto& writer = m_largeWriters[key];
        if (!writer)
            writer = std::make_shared<PreferenceFileWriter>(largePath(key), true);
        return writer;
    }

    static Task<void> load(std::shared_ptr<State> self) {
        std::exception_ptr error;
        try {
            // Named first: GCC 12 destroys a capturing lambda that is a temporary of a co_await twice.
            auto reading = runInBackground([path = self->m_path, largeFolder = self->m_largeFolder] {
                return readContents(path, largeFolder);
            });
            self->m_contents = co_await std::move(reading);
        } catch (...) {
            error = std::current_exception();
        }
        self->m_loading = false;
        // A failed load is tried again by the next operation.
        for (auto& run : std::exchange(self->m_waiting, {}))
            run(self->m_contents ? &*self->m_contents : nullptr, error);
    }

    const QString m_path;
    // Beside the preference file, named like it without ".json".
    const QString m_largeFolder;
    const std::shared_ptr<PreferenceFileWriter> m_writer;
    QHash<QString, std::shared_ptr<PreferenceFileWriter>> m_largeWriters;
    std::optional<Contents> m_contents;
    QSet<QString> m_deferred;                          // values changed with setSoon and not yet written
    QHash<QString, std::function<QString()>> m_unmade; // values of setSoon not made yet
    bool m_loading = false;
    bool m_closing = false; // the store is destroyed: nothing waits any more
    std::vector<std::function<void(Contents*, std::exception_ptr)>> m_waiting;
};

QString PreferenceStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

PreferenceStore::PreferenceStore(const QString& folder)
    : m_state(std::make_shared<State>(QDir(folder).filePath(QStringLiteral("preferences.json")))) {}

PreferenceStore::~PreferenceStore() {
    m_state->close();
}

QString PreferenceStore::filePath() const {
    return m_state->path();
}

Task<std::optional<QString>> PreferenceStore::getString(const QString& key) const {
    auto reading = m_state->value(key);
    const auto value = co_await std::move(reading);
    if (const auto* text = value ? std::get_if<QString>(&*value) : nullptr)
        co_return *text;
    co_return std::nullopt;
}

Task<std::optional<QStringList>> PreferenceStore::getStringList(const QString& key) const {
    return m_state->whenLoaded([state = m_state, key](Contents& contents) -> std::optional<QStringList> {
        state->make(contents, key);
        const auto found = contents.small.constFind(key);
        if (found != contents.small.cend())
            if (const auto* list = std::get_if<QStringList>(&*found))
                return *list;
        return std::nullopt;
    });
}

Task<bool> PreferenceStore::containsKey(const QString& key) const {
    return m_state->whenLoaded([key](const Contents& contents) {
        return contents.small.contains(key) || contents.large.contains(key);
    });
}

Task<QStringList> PreferenceStore::keys(const QString& prefix) const {
    return m_state->whenLoaded([prefix](const Contents& contents) { return contents.keys(prefix); });
}

Task<void> PreferenceStore::setString(const QString& key, const QString& value) {
    return m_state->set(key, value);
}

void PreferenceStore::setStringSoon(const QString& key, std::function<QString()> makeValue) {
    m_state->setSoon(key, std::move(makeValue));
}

Task<void> PreferenceStore::setStringList(const QString& key, const QStringList& value) {
    return m_state->set(key, value);
}

Task<void> PreferenceStore::remove(const QString& key) {
    return m_state->remove(key);
}

Task<void> PreferenceStore::flush() {
    return m_state->flush();
}

} // namespace vemlok
