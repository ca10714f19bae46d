#pragma once

#include "core/async/task.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

namespace vemlok {

// The addresses a host name stands for; none when it stands for nothing.
using HostLookup = std::function<Task<QList<QHostAddress>>(const QString& host)>;

// Asks the system's resolver.
Task<QList<QHostAddress>> lookUpWithSystem(const QString& host);

} // namespace vemlok
