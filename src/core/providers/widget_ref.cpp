/*
 * Clears the subscriptions once the owner signals its destruction.
 */
#include "core/providers/widget_ref.h"

namespace vemlok {

WidgetRef::WidgetRef(ProviderContainer& container, QObject* owner)
    : m_container(container)
    , m_ownerDestroyed(QObject::connect(owner, &QObject::destroyed, [this] { m_subscriptions.clear(); })) {}

WidgetRef::~WidgetRef() {
    // A WidgetRef that is the owner's member dies before destroyed is emitted, and the lambda
    // holds this.
    QObject::disconnect(m_ownerDestroyed);
}

} // namespace vemlok
