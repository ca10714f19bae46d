#pragma once

#include "core/providers/provider_subscription.h"

#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vemlok {

class KeepAliveLink;
class Ref;

namespace detail {

class ContainerCore;
class ProviderDefinition;
class ProviderElementBase;

// What a dependant reacts to: a new value, or a new computation (a new notifier, a new future),
// which is all that watchers of `notifier()` and `future()` need to hear of.
enum class Aspect : unsigned char { Value = 1, Computation = 2 };

struct ListenerEntry {
    ListenerCallback callback;
    ProviderElementBase* element; // null once the subscription or the state ended
};

struct KeepAliveEntry {
    ProviderElementBase* element; // null once the link or the computation ended
};

// The state of one provider in one container: a node of the dependency graph. The typed
// subclasses hold the value and compute it; the graph, the scheduling and the lifetime are
// handled by the container (container_core.cpp) through this base.
class ProviderElementBase {
public:
    explicit ProviderElementBase(std::shared_ptr<const ProviderDefinition> definition);
    ProviderElementBase(const ProviderElementBase&) = delete;
    ProviderElementBase& operator=(const ProviderElementBase&) = delete;
    virtual ~ProviderElementBase();

    const ProviderDefinition& definition() const { return *m_definition; }
    const QString& name() const;

    // The current value, or null while there is none (a failed computation).
    virtual const void* currentValue() const = 0;

protected:
    // Computes the state; the Ref belongs to this computation alone.
    virtual void build(Ref& ref) = 0;
    // Someone still waits for this state's result, so it must not be disposed yet.
    virtual bool isAwaited() const { return false; }

    // Marks the dependants that watch the value stale, then calls the listeners.
    void notifyValueChanged(const void* previous, const void* next);
    void notifyNewComputation();
    // The value is gone for an error: dependants recompute (and meet the error); listeners only
    // hear of values.
    void notifyFailed();
    // The Ref of the current computation, for work that outlives build().
    const std::shared_ptr<Ref>& currentRef() const { return m_ref; }
    // The element whose current computation the Ref belongs to; null once it has ended.
    static ProviderElementBase* computingElement(const Ref& ref);
    // Call when isAwaited() may have become false.
    void requestDisposeCheck();

private:
    friend class ContainerCore;
    friend class vemlok::Ref;
    friend class vemlok::ProviderSubscription;
    friend class vemlok::KeepAliveLink;

    // Runs when a computation is replaced or the state disposed: detaches the Ref, drops the
    // keep-alive links and runs the onDispose callbacks.
    void endComputation();
    void removeListener(ListenerEntry& entry);
    void removeKeepAlive(KeepAliveEntry& entry);
    bool isObserved() const { return !m_listeners.empty() || !m_dependants.empty(); }

    std::shared_ptr<const ProviderDefinition> m_definition;
    ContainerCore* m_core = nullptr;
    std::shared_ptr<Ref> m_ref;
    // Edges of the graph, with the aspects watched (bits of Aspect).
    std::unordered_map<ProviderElementBase*, unsigned char> m_dependencies;
    std::unordered_map<ProviderElementBase*, unsigned char> m_dependants;
    std::vector<std::shared_ptr<ListenerEntry>> m_listeners;
    std::vector<std::shared_ptr<KeepAliveEntry>> m_keepAliveLinks;
    std::vector<std::function<void()>> m_onDispose;
    bool m_built = false;
    bool m_building = false;
    bool m_notifying = false;  // its new value is in place and its listeners are being told
    bool m_stale = false;      // must recompute before its value is used
    bool m_maybeStale = false; // a dependency (maybe indirect) is stale: check them first
    bool m_queued = false;     // waits in the container's refresh queue
};

} // namespace detail
} // namespace vemlok
