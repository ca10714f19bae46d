#pragma once

#include <QDir>
#include <QStandardPaths>

namespace vemlok::test {

// Points the user's folders at Qt's test locations for its lifetime and empties the application
// data folder on the way in and out, so that key files start fresh and the real ones stay untouched.
class UserDataSandbox final {
public:
    UserDataSandbox() {
        QStandardPaths::setTestModeEnabled(true);
        QDir(folder()).removeRecursively();
    }
    ~UserDataSandbox() {
        QDir(folder()).removeRecursively();
        QStandardPaths::setTestModeEnabled(false);
    }
    UserDataSandbox(const UserDataSandbox&) = delete;
    UserDataSandbox& operator=(const UserDataSandbox&) = delete;

    static QString folder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
};

} // namespace vemlok::test
