#include "core/prefs/preference_file.h"

#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/prefs/preference_store_error.h"
#include "core/text/utf8_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vemlok {

namespace {

// Where a damaged file, or what of it did not read, is kept for inspection.
QString damagedPathOf(const QString& path) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    return path + QStringLiteral(".damaged-") + stamp;
}

bool syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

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
            preferences.insert(textFromUtf8(key), textFromUtf8(value.get_ref<const std::string&>()));
            continue;
        }
        if (!value.is_array())
            return std::nullopt;
        QStringList list;
        list.reserve(qsizetype(value.size()));
        for (const Json& item : value) {
            if (!item.is_string())
                return std::nullopt;
            list.append(textFromUtf8(item.get_ref<const std::string&>()));
        }
        preferences.insert(textFromUtf8(key), list);
    }
    return preferences;
}

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
qsizetype utf8SequenceLength(const QByteArray& bytes, qsizetype at) {
    const auto lead = uchar(bytes[at]);
    const qsizetype length = lead < 0x80                   ? 1
                             : lead >= 0xc2 && lead < 0xe0 ? 2
                             : lead >= 0xe0 && lead < 0xf0 ? 3
                             : lead >= 0xf0 && lead < 0xf5 ? 4
                                                           : 0;
    if (length == 0 || at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((uchar(bytes[at + i]) & 0xc0) != 0x80)
            return 0;
    }
    // Encodings too long for their character, surrogates and characters beyond Unicode.
    const auto second = uchar(bytes[at + 1 < bytes.size() ? at + 1 : at]);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) ||
        (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90))
        return 0;
    return length;
}

// The text without the comments a person may have written into it: "//" to the end of the line and
// "/* */", outside strings. Each leaves a blank, so that it still parts what it stood between.
QByteArray withoutComments(const QByteArray& contents) {
    QByteArray kept;
    kept.reserve(contents.size());
    bool inText = false;
    for (qsizetype at = 0; at < contents.size(); ++at) {
        const char c = contents[at];
        if (inText && c == '\\' && at + 1 < contents.size()) {
            kept += contents.sliced(at, 2);
            ++at;
            continue;
        }
        if (!inText && c == '/' && at + 1 < contents.size() &&
            (contents[at + 1] == '/' || contents[at + 1] == '*')) {
            const bool toLineEnd = contents[at + 1] == '/';
            const qsizetype end = contents.indexOf(toLineEnd ? "\n" : "*/", at + 2);
            at = end < 0 ? contents.size() : end + (toLineEnd ? 0 : 1);
            kept += toLineEnd ? '\n' : ' ';
            continue;
        }
        inText = c == '"' ? !inText : inText;
        kept += c;
    }
    return kept;
}

// A file as a person may have edited it, mended where the JSON readers refuse it: a byte that is no
// UTF-8 is read as Latin-1 (what most editors write that do not write UTF-8), and a comma before a
// closing bracket is dropped.
QByteArray mendedByHand(const QByteArray& contents) {
    QByteArray mended;
    mended.reserve(contents.size());
    bool inText = false;
    for (qsizetype at = 0; at < contents.size();) {
        const char c = contents[at];
        if (const qsizetype length = utf8SequenceLength(contents, at); length == 0) {
            mended += QString(QChar(uchar(c))).toUtf8();
            ++at;
            continue;
        } else if (length > 1) {
            mended += contents.sliced(at, length);
            at += length;
            continue;
        }
        if (inText && c == '\\' && at + 1 < contents.size()) {
            mended += contents.sliced(at, 2);
            at += 2;
            continue;
        }
        inText = c == '"' ? !inText : inText;
        if (!inText && c == ',') {
            qsizetype next = at + 1;
            while (next < contents.size() && QChar::isSpace(uchar(contents[next])))
                ++next;
            if (next < contents.size() && (contents[next] == '}' || contents[next] == ']')) {
                ++at;
                continue;
            }
        }
        mended += c;
        ++at;
    }
    return mended;
}

// A file saved as UTF-16 (with or without its byte order mark) or with a UTF-8 byte order mark, as
// UTF-8 without the mark; any other bytes as they are.
QByteArray withoutForeignEncoding(const QByteArray& contents) {
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(contents, u'{');
    // An object in UTF-16 starts with a character of which one byte is zero.
    if (!encoding && contents.size() >= 2 && (contents[0] == '\0') != (contents[1] == '\0'))
        encoding = contents[0] == '\0' ? QStringConverter::Utf16BE : QStringConverter::Utf16LE;
    if (!encoding || (*encoding == QStringConverter::Utf8 && !contents.startsWith("\xef\xbb\xbf")))
        return contents;
    QStringDecoder decoder(*encoding);
    return QString(decoder.decode(contents)).toUtf8();
}

// Where each member of the top-level object ends, as far as the text reads as members of an object
// and no further: not after text cut off, a comment, a missing comma or a key in single quotes. Only
// where a member ends is found here; the JSON reader judges the member.
class MemberEnds final {
public:
    explicit MemberEnds(QByteArrayView text)
        : m_text(text) {}

    QList<qsizetype> find() {
        QList<qsizetype> ends;
        qsizetype at = blanksFrom(0);
        if (!isAt(at, '{'))
            return ends;
        at = blanksFrom(at + 1);
        while (isAt(at, '"')) {
            at = blanksFrom(afterString(at));
            if (!isAt(at, ':'))
                break;
            const qsizetype end = afterValue(blanksFrom(at + 1));
            if (end < 0)
                break;
            ends.append(end);
            at = blanksFrom(end);
            if (!isAt(at, ','))
                break;
            at = blanksFrom(at + 1);
        }
        return ends;
    }

private:
    bool isAt(qsizetype at, char c) const { return at >= 0 && at < m_text.size() && m_text[at] == c; }

    qsizetype blanksFrom(qsizetype at) const {
        while (at >= 0 && at < m_text.size() && QChar::isSpace(uchar(m_text[at])))
            ++at;
        return at;
    }

    // Just after the string that starts at `at`; -1 when it does not end.
    qsizetype afterString(qsizetype at) const {
        for (++at; at < m_text.size(); ++at) {
            if (m_text[at] == '\\')
                ++at;
            else if (m_text[at] == '"')
                return at + 1;
        }
        return -1;
    }

    // Just after the value that starts at `at`; -1 when it does not end.
    qsizetype afterValue(qsizetype at) const {
        if (isAt(at, '"'))
            return afterString(at);
        if (isAt(at, '[') || isAt(at, '{')) {
            int depth = 0;
            for (; at < m_text.size(); ++at) {
                const char c = m_text[at];
                if (c == '"') {
                    at = afterString(at);
                    if (at < 0)
                        return -1;
                    --at;
                } else if (c == '[' || c == '{') {
                    ++depth;
                } else if ((c == ']' || c == '}') && --depth == 0) {
                    return at + 1;
                }
            }
            return -1;
        }
        const qsizetype start = at;
        while (at >= 0 && at < m_text.size() && !QChar::isSpace(uchar(m_text[at])) && m_text[at] != ',' &&
               m_text[at] != '}')
            ++at;
        return at > start && at < m_text.size() ? at : -1;
    }

    QByteArrayView m_text;
};

// The object of the members before the damage; none when not even the first of them reads.
std::optional<QJsonObject> membersBeforeDamage(const QByteArray& text) {
    const QList<qsizetype> ends = MemberEnds(text).find();
    for (qsizetype kept = ends.size(); kept > 0; --kept) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.left(ends[kept - 1]) + '}', &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            return document.object();
    }
    return std::nullopt;
}

// What a file holds: the preferences that read, and the keys that do not with their values as
// written. None when it is no JSON object even as mended, nor one up to a damage, with the reason in
// `problem`.
struct FileContents {
    Preferences preferences;
    QJsonObject unreadable;
    bool mended = false;
    // Only the keys before a damage were read: the file is kept aside as it was.
    bool damaged = false;
};

std::optional<FileContents> parsePreferences(const QByteArray& contents, QString& problem) {
    if (std::optional<Preferences> preferences = readWrittenForm(contents))
        return FileContents{.preferences = std::move(*preferences)};
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(contents, &error);
    bool mended = false;
    bool damaged = false;
    if (error.error != QJsonParseError::NoError) {
        const QByteArray mendedContents = mendedByHand(withoutComments(withoutForeignEncoding(contents)));
        document = QJsonDocument::fromJson(mendedContents, &error);
        mended = error.error == QJsonParseError::NoError;
        if (!mended) {
            problem =
                QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString());
            if (std::optional<QJsonObject> before = membersBeforeDamage(mendedContents)) {
                document = QJsonDocument(*before);
                damaged = true;
            } else {
                return std::nullopt;
            }
        }
    }
    if (!document.isObject()) {
        problem = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    FileContents read{.mended = mended, .damaged = damaged};
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (auto value = valueFromJson(it.value()))
            read.preferences.insert(it.key(), std::move(*value));
        else if (!damaged)
            read.unreadable.insert(it.key(), it.value());
    }
    return read;
}

// Keeps a damaged file for inspection instead of overwriting it with the next change.
void moveAside(const QString& path, const QString& problem) {
    const QString damagedPath = damagedPathOf(path);
    if (!QFile::rename(path, damagedPath))
        fail(QStringLiteral("Could not move aside the damaged file"), path, damagedPath);
    logNamed(QStringLiteral("PreferenceStore"),
             QStringLiteral("Damaged preferences file moved aside path=%1 movedTo=%2 reason=%3")
                 .arg(path, damagedPath, problem));
}

// Keeps the keys that did not read for inspection, and the file with those that did.
void setAsideUnreadable(const QString& path, const FileContents& read) {
    if (!read.unreadable.isEmpty()) {
        const QString damagedPath = damagedPathOf(path);
        QSaveFile aside(damagedPath);
        const QByteArray kept = QJsonDocument(read.unreadable).toJson();
        if (!aside.open(QIODevice::WriteOnly) ||
            !aside.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || aside.write(kept) != kept.size() ||
            !aside.commit())
            fail(QStringLiteral("Could not set aside the unreadable keys of"), path, aside.errorString());
        logNamed(QStringLiteral("PreferenceStore"),
                 QStringLiteral("Unreadable preference keys set aside path=%1 movedTo=%2 keys=%3")
                     .arg(path, damagedPath, read.unreadable.keys().join(QLatin1Char(','))));
    }
    if (read.mended)
        logNamed(QStringLiteral("PreferenceStore"),
                 QStringLiteral("Preferences file read as mended by hand path=%1").arg(path));
    writePreferenceFile(path, read.preferences);
}

// The temporary files of this store's writes of the file, as `writePreferenceFile` names them.
bool isOwnTemporaryFile(const QString& fileName, const QString& of) {
    static const QRegularExpression suffix(QStringLiteral("^\\.writing-[A-Za-z0-9]{6}$"));
    return fileName.startsWith(of) && suffix.match(QStringView(fileName).sliced(of.size())).hasMatch();
}

} // namespace

Preferences readPreferenceFile(const QString& path) {
    // A write cut short (a kill at the rename) leaves its temporary file, which nothing else
    // would ever remove.
    const QFileInfo info(path);
    const QStringList leftovers =
        info.dir().entryList({info.fileName() + QStringLiteral(".writing-*")}, QDir::Files | QDir::Hidden);
    for (const QString& leftover : leftovers) {
        if (isOwnTemporaryFile(leftover, info.fileName()))
            QFile::remove(info.dir().filePath(leftover));
    }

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
    std::optional<FileContents> read = parsePreferences(contents, problem);
    if (!read) {
        moveAside(path, problem);
        return {};
    }
    if (read->damaged) {
        // The whole file, with what stands after the damage, is kept for inspection.
        moveAside(path,
                  problem + QStringLiteral(" keptKeys=") + read->preferences.keys().join(QLatin1Char(',')));
        writePreferenceFile(path, read->preferences);
    } else if (read->mended || !read->unreadable.isEmpty())
        setAsideUnreadable(path, *read);
    return std::move(read->preferences);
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
    // Written under a name of its own beside the file, then put in its place in one step.
    QTemporaryFile file(path + QStringLiteral(".writing-XXXXXX"));
    if (!file.open() || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(contents) != contents.size() || !file.flush() || !syncToDisk(file))
        fail(QStringLiteral("Could not write"), path, file.errorString());
    file.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error)
        fail(QStringLiteral("Could not write"), path, QString::fromStdString(error.message()));
    file.setAutoRemove(false);
}

} // namespace vemlok
