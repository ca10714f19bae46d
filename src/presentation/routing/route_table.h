#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QWidget;

namespace vemlok {

class ProviderContainer;

// One path of the application and how its page is made: from the container of the run and the
// value handed over with the navigation.
struct AppRoute {
    QString path;
    bool inShell;
    std::function<QWidget*(ProviderContainer& container, const QVariant& extra)> build;
};

// Every route, in the order they are registered.
const std::vector<AppRoute>& appRoutes();
// The route of a matched location, or none.
const AppRoute* findRoute(const QString& path);

} // namespace vemlok
