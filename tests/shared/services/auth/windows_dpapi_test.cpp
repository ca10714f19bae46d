/*
 * Checks dpapiProtect and dpapiUnprotect from the outside: the round trip of texts, the key file
 * behind them and the errors for blocks that do not open. The tests work through the one file that
 * dataProtectionKeyFile() names, which they reread, remove or replace between calls to see what
 * the next call does. Where a test needs that file or its folder, it protects a text first, since
 * this brings them into being.
 */
#include "core/json/json_errors.h"
#include "core/platform/data_protection.h"
#include "shared/services/auth/windows_dpapi.h"
#include "user_data_sandbox.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace vemlok {
namespace {

class WindowsDpapiTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the sandbox is set up before the test body
    // runs and goes after it, spanning its protect and unprotect calls.
    test::UserDataSandbox sandbox;
};

TEST_F(WindowsDpapiTest, TextsComeBackFromTheirProtectedBase64Form) {
    // The empty text must still give a block, since the pattern asks for at least one character
    // before the padding. The emoji lies outside Latin-1, so a narrowing conversion on the way
    // would lose it.
    const QString texts[] = {QString(), QStringLiteral("hemligt lösenord 🔑"), QString(100'000, u'x')};
    const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    for (const QString& text : texts) {
        const QString protectedText = dpapiProtect(text);
        EXPECT_TRUE(base64.match(protectedText).hasMatch());
        EXPECT_NE(dpapiProtect(text), protectedText) << "each protection takes a fresh nonce";
        EXPECT_EQ(dpapiUnprotect(protectedText), text);
    }
}

TEST_F(WindowsDpapiTest, TheKeyIsMadeOnceAndReadableOnlyByTheUser) {
    const QString first = dpapiProtect(QStringLiteral("a"));
    QFile key(dataProtectionKeyFile());
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.size(), 32);
    const auto othersMay = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther;
    // One of the six rights is enough to make the masked value non-zero and fail the check.
    EXPECT_FALSE(key.permissions() & othersMay);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QByteArray bytes = key.readAll();
    key.close();

    // A second protection must reuse the key: a new one would change the file's bytes and leave
    // the first block unopenable.
    dpapiProtect(QStringLiteral("b"));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), bytes);
    EXPECT_EQ(dpapiUnprotect(first), QStringLiteral("a"));
}

TEST_F(WindowsDpapiTest, AKeyFileLeftEmptyIsMadeAnewAndOneNotTheUsersOwnIsRefused) {
    const QString path = dataProtectionKeyFile();
    const QString elsewhere = path + QStringLiteral(".elsewhere");
    // A failed ASSERT_TRUE returns from this lambda alone, so the calling case still goes on, with
    // the failure recorded.
    const auto writeFile = [](const QString& file, const QByteArray& bytes, QFile::Permissions mode) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        out.setPermissions(mode);
    };
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    const struct {
        const char* name;
        std::function<void()> prepare;
        bool works;
    } cases[] = {
        {"empty, as a crash while it was made leaves it", [&] { writeFile(path, {}, owner); }, true},
        {"readable by others", [&] { writeFile(path, QByteArray(32, 'k'), owner | QFile::ReadOther); },
         false},
        {"a symbolic link",
         [&] {
             // The target has the right size and owner-only rights, so the link itself is all that
             // is left to refuse.
             writeFile(elsewhere, QByteArray(32, 'k'), owner);
             ASSERT_TRUE(QFile::link(elsewhere, path));
         },
         false},
    };
    dpapiProtect(QStringLiteral("makes the folder"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both paths are cleared because removing a link leaves its target, and QFile::link fails
        // where a file already exists.
        QFile::remove(path);
        QFile::remove(elsewhere);
        c.prepare();
        if (c.works) {
            EXPECT_EQ(dpapiUnprotect(dpapiProtect(QStringLiteral("a"))), QStringLiteral("a"));
            EXPECT_EQ(QFile(path).size(), 32);
        } else {
            EXPECT_ANY_THROW(dpapiProtect(QStringLiteral("a")));
        }
    }
}

TEST_F(WindowsDpapiTest, BlocksThatDoNotOpenFailInTheirOwnShape) {
    const QString underOldKey = dpapiProtect(QStringLiteral("made under the first key"));
    QByteArray tampered = QByteArray::fromBase64(dpapiProtect(QStringLiteral("altered")).toLatin1());
    // One flipped bit keeps the block's length and lets it be encoded as valid Base64 again.
    tampered[tampered.size() - 1] = char(tampered.back() ^ 1);
    QFile::remove(dataProtectionKeyFile());
    const QString underNewKey = dpapiProtect(QStringLiteral("made under the second key"));

    struct Case {
        const char* name;
        QString text;
        QString message;
    };
    // Sixteen Base64 characters decode to 12 bytes, so the cut block still decodes and must fail
    // at opening.
    const Case cases[] = {
        {"another user's key", underOldKey, QStringLiteral("CryptUnprotectData failed (74)")},
        {"altered block", QString::fromLatin1(tampered.toBase64()),
         QStringLiteral("CryptUnprotectData failed (74)")},
        {"block cut short", underNewKey.left(16), QStringLiteral("CryptUnprotectData failed (74)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The FormatError handler stands first, so a decoding failure is reported as the wrong
        // kind and not compared by message.
        try {
            dpapiUnprotect(c.text);
            ADD_FAILURE() << "opened";
        } catch (const FormatError&) {
            ADD_FAILURE() << "a decoding error";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    EXPECT_THROW(dpapiUnprotect(QStringLiteral("not base64 at all!")), FormatError);
    // The failed attempts must leave the current key in place and usable.
    EXPECT_EQ(dpapiUnprotect(underNewKey), QStringLiteral("made under the second key"));
}

} // namespace
} // namespace vemlok
