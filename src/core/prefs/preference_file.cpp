#include "core/prefs/preference_file.h"

#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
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

#include <algorithm>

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

char* putHex(char* out, char16_t unit) {
    static constexpr char digits[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4)
        *out++ = digits[(unit >> shift) & 0xf];
    return out;
}

// The escape of a character that JSON writes as a backslash and a letter; 0 for any other.
char shortEscape(char16_t unit) {
    switch (unit) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    default:
        return 0;
    }
}

// The text as a JSON string, as QJsonDocument writes it, in one pass: values of megabytes (an
// inventory cache) are not copied into a JSON tree and back first. A lone surrogate is kept as its
// escape, so that reading gives the very same text.
void appendJsonString(QByteArray& out, QStringView text) {
    // No unit takes more than six bytes: the text is written through a pointer, then cut to length.
    const qsizetype start = out.size();
    out.resize(start + 2 + 6 * text.size());
    char* write = out.data() + start;
    *write++ = '"';
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    for (; unit != end; ++unit) {
        const char16_t u = *unit;
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
            *write++ = char(u);
        } else if (const char escape = shortEscape(u)) {
            *write++ = '\\';
            *write++ = escape;
        } else if (u < 0x20) {
            write = putHex(write, u);
        } else if (u < 0x800) {
            *write++ = char(0xc0 | (u >> 6));
            *write++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *write++ = char(0xe0 | (u >> 12));
            *write++ = char(0x80 | ((u >> 6) & 0x3f));
            *write++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && unit + 1 != end && QChar::isLowSurrogate(unit[1])) {
            const char32_t c = QChar::surrogateToUcs4(u, unit[1]);
            ++unit;
            *write++ = char(0xf0 | (c >> 18));
            *write++ = char(0x80 | ((c >> 12) & 0x3f));
            *write++ = char(0x80 | ((c >> 6) & 0x3f));
            *write++ = char(0x80 | (c & 0x3f));
        } else {
            write = putHex(write, u);
        }
    }
    *write++ = '"';
    out.truncate(write - out.constData());
}

void appendJsonValue(QByteArray& out, const PreferenceValue& value) {
    const auto* list = std::get_if<QStringList>(&value);
    if (!list) {
        appendJsonString(out, std::get<QString>(value));
        return;
    }
    out += '[';
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, list->at(i));
    }
    out += ']';
}

// The compact JSON object of the preferences, keys in their sorted order.
QByteArray preferencesText(const Preferences& preferences) {
    qsizetype length = 2;
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it) {
        length += it.key().size() + 4;
        if (const auto* text = std::get_if<QString>(&it.value()))
            length += text->size() + 2;
    }
    QByteArray out;
    // Escapes and non-ASCII letters make it longer; a tenth more spares most of the regrowing.
    out.reserve(length + length / 10);
    out += '{';
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it) {
        if (it != preferences.cbegin())
            out += ',';
        appendJsonString(out, it.key());
        out += ':';
        appendJsonValue(out, it.value());
    }
    out += '}';
    return out;
}

// The preferences of a file as this store writes it, an object of texts and lists of texts, read by
// the JSON library: the toolkit's reader takes a character at a time from a text full of escapes (a
// cached list of megabytes). None for anything else (a lone surrogate among them), which the
// toolkit's reader then judges.
std::optional<Preferences> readWrittenForm(const QByteArray& contents) {
    Json document;
    try {
        document = parseJson(contents);
    } catch (const FormatError&) {
        return std::nullopt;
    }
    if (!document.is_object())
        return std::nullopt;
    Preferences preferences;
    for (const auto& [key, value] : document.items()) {
        if (value.is_string()) {
            preferences.insert(QString::fromStdString(key),
                               QString::fromStdString(value.get_ref<const std::string&>()));
            continue;
        }
        if (!value.is_array())
            return std::nullopt;
        QStringList list;
        list.reserve(qsizetype(value.size()));
        for (const Json& item : value) {
            if (!item.is_string())
                return std::nullopt;
            list.append(QString::fromStdString(item.get_ref<const std::string&>()));
        }
        preferences.insert(QString::fromStdString(key), list);
    }
    return preferences;
}

// The preferences the contents hold, or none with the reason in `problem`.
std::optional<Preferences> parsePreferences(const QByteArray& contents, QString& problem) {
    if (std::optional<Preferences> preferences = readWrittenForm(contents))
        return preferences;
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
    const QByteArray contents = preferencesText(preferences);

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
