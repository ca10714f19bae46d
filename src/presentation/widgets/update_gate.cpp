#include "presentation/widgets/update_gate.h"

#include <QVBoxLayout>

namespace vemlok {

UpdateGate::UpdateGate(ProviderContainer&, QWidget* child, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

} // namespace vemlok
