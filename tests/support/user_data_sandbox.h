#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace vemlok::test {

// Points the user's data folder at a fresh temporary folder of this process for its lifetime, so
// that key files start fresh, tests running in parallel processes keep apart, and the real
// folder stays untouched.
class UserDataSandbox final {
public:
    UserDataSandbox() {
        if (qEnvironmentVariableIsSet(variable))
            m_previous = qgetenv(variable);
        qputenv(variable, QFile::encodeName(m_root.path()));
    }
    ~UserDataSandbox() {
        if (m_previous)
            qputenv(variable, *m_previous);
        else
            qunsetenv(variable);
    }
    UserDataSandbox(const UserDataSandbox&) = delete;
    UserDataSandbox& operator=(const UserDataSandbox&) = delete;

private:
    static constexpr char variable[] = "XDG_DATA_HOME";

    QTemporaryDir m_root;
    std::optional<QByteArray> m_previous;
};

} // namespace vemlok::test
