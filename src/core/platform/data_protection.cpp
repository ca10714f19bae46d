/*
 * Encrypts small secrets with XChaCha20-Poly1305 under one random key per user, kept in a file.
 * Both public operations load the key into a holder that wipes it on every way out, then work on a
 * block laid out as nonce, ciphertext and tag. Loading reads the key file, or makes it when it is
 * missing or empty, and copes with another process making it at the same moment. Failures of any
 * step surface as DataProtectionError with an errno value. Losing the key file makes all earlier
 * blocks unreadable, since the next call makes a new key.
 */
#include "core/platform/data_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemlok {
namespace {

using Key = std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>;
constexpr auto nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr auto tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Wipes the key when it goes out of scope.
class KeyHolder final {
public:
    KeyHolder() = default;
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;

    Key key{};
};

void ensureSodium() {
    // Initialised once, even with several threads; sodium_init gives 1 when it was already done,
    // so only a negative result is a failure.
    static const int ready = sodium_init();
    if (ready < 0)
        throw DataProtectionError("libsodium could not be initialised", ENOSYS);
}

// The default code is errno as it stands at the call, so nothing that may change errno can come
// between the failed call and this one.
[[noreturn]] void fail(const char* what, int code = errno) {
    throw DataProtectionError(what, code);
}

enum class KeyFile { missing, empty, read };

// The key file must be the user's own regular file: a symbolic link could lead the key elsewhere
// and a file others may read gives the key away. An empty file is what a crash while it was made
// leaves: nothing can have been protected with it.
KeyFile readKey(const QByteArray& path, Key& key) {
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return KeyFile::missing;
        if (errno == ELOOP)
            fail("the key file is a symbolic link", ELOOP);
        fail("cannot open the key file");
    }
    struct stat status {};
    // Checked on the open descriptor, so the file examined is the one read. 077 masks the group
    // and other bits: 0600 passes, 0640 leaves 040 and fails.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 077) != 0) {
        ::close(fd);
        fail("the key file is not the user's own", EPERM);
    }
    const ssize_t count = ::read(fd, key.data(), key.size());
    // Saved because close may overwrite errno.
    const int readError = errno;
    ::close(fd);
    if (count < 0)
        fail("cannot read the key file", readError);
    if (count == 0 && status.st_size == 0)
        return KeyFile::empty;
    if (static_cast<std::size_t>(count) != key.size())
        fail("the key file is damaged", EINVAL);
    return KeyFile::read;
}

// Writes a new key to a file of its own and links it into place, so that the key file is never
// seen half-made and two processes starting at once end with one key. False when another process
// made it first.
bool createKey(const QByteArray& path, Key& key) {
    // The temporary file lies beside the key file because a hard link cannot cross file systems.
    QByteArray temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail("cannot create the key file");
    randombytes_buf(key.data(), key.size());
    // Synced before it is linked, so that the final name does not appear ahead of the key's bytes
    // on disk.
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        fail("cannot write the key file", writeError);
    }
    // Unlike rename, link never replaces an existing file: it fails with EEXIST, which is how a
    // lost race shows.
    const bool linked = ::link(temporary.constData(), path.constData()) == 0;
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (!linked && linkError != EEXIST)
        fail("cannot create the key file", linkError);
    // On false, `key` holds random bytes that belong to no file; the caller must read the winner's
    // key over them.
    return linked;
}

void loadKey(Key& key) {
    ensureSodium();
    const QString path = dataProtectionKeyFile();
    const QByteArray nativePath = QFile::encodeName(path);
    switch (readKey(nativePath, key)) {
    case KeyFile::read:
        return;
    // The empty file has to go, or the link in createKey would fail with EEXIST.
    case KeyFile::empty:
        ::unlink(nativePath.constData());
        break;
    case KeyFile::missing:
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            fail("cannot create the key folder", EACCES);
        break;
    }
    if (createKey(nativePath, key) || readKey(nativePath, key) == KeyFile::read)
        return;
    fail("the key file vanished", ENOENT);
}

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

} // namespace

QString dataProtectionKeyFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/data_protection.key");
}

QByteArray protectForCurrentUser(const QByteArray& plain) {
    KeyHolder holder;
    loadKey(holder.key);
    // With a 24-byte nonce and a 16-byte tag, a secret of 10 bytes gives a block of 50.
    QByteArray block(nonceSize + plain.size() + tagSize, Qt::Uninitialized);
    // A fresh nonce for each block: reusing one under the same key would break the encryption. At
    // 24 bytes, random choice makes a repeat negligible.
    randombytes_buf(bytes(block), nonceSize);
    unsigned long long cipherSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes(block) + nonceSize, &cipherSize, bytes(plain),
                                               plain.size(), nullptr, 0, nullptr, bytes(block),
                                               holder.key.data());
    return block;
}

QByteArray unprotectForCurrentUser(const QByteArray& block) {
    // An empty secret still gives 40 bytes; anything shorter would make the size computed below
    // negative.
    if (block.size() < qsizetype(nonceSize + tagSize))
        fail("the protected block is too short", EBADMSG);
    KeyHolder holder;
    loadKey(holder.key);
    QByteArray plain(block.size() - nonceSize - tagSize, Qt::Uninitialized);
    unsigned long long plainSize = 0;
    // The tag is verified here: a non-zero result means a wrong key or changed bytes, and `plain`
    // is not returned.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytes(plain), &plainSize, nullptr,
                                                   bytes(block) + nonceSize, block.size() - nonceSize,
                                                   nullptr, 0, bytes(block), holder.key.data()) != 0)
        fail("the protected block does not open with this user's key", EBADMSG);
    return plain;
}

} // namespace vemlok
