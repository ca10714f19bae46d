#pragma once

#include "core/time/timestamp.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QWidget;

namespace vemlok {

struct PropertyComplianceModel;
template <typename T>
class Task;

// "Skapa underlag": which properties, control types and entries go into the evidence package. The
// chosen entry keys, or none when it is cancelled.
Task<std::optional<QSet<QString>>>
showEvidencePackageDialog(const QWidget* context, QList<PropertyComplianceModel> candidates, Timestamp now);

} // namespace vemlok
