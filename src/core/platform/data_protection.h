#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace vemlok {

// Protecting or unprotecting failed; code is the errno value of the cause.
class DataProtectionError final : public std::runtime_error {
public:
    DataProtectionError(const char* what, int code)
        : std::runtime_error(what)
        , m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// The file of the user's key, in the user's data folder.
QString dataProtectionKeyFile();

// Protects a secret for the current user before it is stored: authenticated encryption under a
// random key kept in the user's data folder (created with mode 0600 on first use). The block holds
// its nonce. Throws DataProtectionError.
QByteArray protectForCurrentUser(const QByteArray& plain);

// Opens a block made by protectForCurrentUser. Throws DataProtectionError when the block was made
// under another key, altered or cut short.
QByteArray unprotectForCurrentUser(const QByteArray& block);

} // namespace vemlok
