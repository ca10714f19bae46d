#include "core/prefs/preference_file.h"

#include "core/log/log.h"
#include "core/prefs/preference_store_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace vemlok {

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason) {
    throw PreferenceStoreError(QStringLiteral("%1 %2: %3").arg(what, path, reason).toStdString());
}

std::optional<PreferenceValue> valueFromJson(const QJsonValue& json) {
    if (json.isString())
        return json.toString();
    if (!json.isArray())
        return std::nullopt;
    const QJsonArray array = json.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

QJsonValue valueToJson(const PreferenceValue& value) {
    if (const auto* list = std::get_if<QStringList>(&value))
        return QJsonArray::fromStringList(*list);
    return std::get<QString>(value);
}

// The preferences the contents hold, or none with the reason in `problem`.
std::optional<Preferences> parsePreferences(const QByteArray& contents, QString& problem) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(contents, &error);
    if (error.error != QJsonParseError::NoError) {
        problem = QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        problem = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    Preferences preferences;
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto value = valueFromJson(it.value());
        if (!value) {
            problem = QStringLiteral("key %1 holds neither a text nor a list of texts").arg(it.key());
            return std::nullopt;
        }
        preferences.insert(it.key(), std::move(*value));
    }
    return preferences;
}

// Keeps a damaged file for inspection instead of overwriting it with the next change.
void moveAside(const QString& path, const QString& problem) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString damagedPath = path + QStringLiteral(".damaged-") + stamp;
    if (!QFile::rename(path, damagedPath))
        fail(QStringLiteral("Could not move aside the damaged file"), path, damagedPath);
    logNamed(QStringLiteral("PreferenceStore"),
             QStringLiteral("Damaged preferences file moved aside path=%1 movedTo=%2 reason=%3")
                 .arg(path, damagedPath, problem));
}

} // namespace

Preferences readPreferenceFile(const QString& path) {
    // A write cut short (a kill at the rename) leaves its temporary file, which nothing else
    // would ever remove.
    const QFileInfo info(path);
    const QStringList leftovers =
        info.dir().entryList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QString& leftover : leftovers)
        QFile::remove(info.dir().filePath(leftover));

    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Could not open"), path, file.errorString());
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Could not read"), path, file.errorString());
    file.close();

    QString problem;
    if (auto preferences = parsePreferences(contents, problem))
        return std::move(*preferences);
    moveAside(path, problem);
    return {};
}

void removePreferenceFile(const QString& path) {
    QFile file(path);
    if (file.exists() && !file.remove())
        fail(QStringLiteral("Could not remove"), path, file.errorString());
}

void writePreferenceFile(const QString& path, const Preferences& preferences) {
    QJsonObject object;
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
        object.insert(it.key(), valueToJson(it.value()));
    const QByteArray contents = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // The preferences hold the user's session: the folder and the file are the user's alone.
    const QString folder = QFileInfo(path).absolutePath();
    const bool made = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("Could not create the folder of"), path, folder);
    if (made)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(contents) != contents.size() || !file.commit())
        fail(QStringLiteral("Could not write"), path, file.errorString());
}

} // namespace vemlok
