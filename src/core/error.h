#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace vemlok {

// Base of our own exceptions: a message shown or logged as it is, also readable through what().
class Error : public std::exception {
public:
    explicit Error(QString message);

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace vemlok
