#pragma once

#include <QtGlobal>

class QWidget;

namespace vemlok {

struct BrandingSourceConfig;
template <typename T>
class Task;

// Shows what an import found, for whom, before anything is stored: the company's name, the colours
// and the logo address, with "Avbryt" and "Spara". True only for "Spara".
Task<bool> confirmBrandingImport(const QWidget* context, BrandingSourceConfig found);

} // namespace vemlok
