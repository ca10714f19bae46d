#pragma once

#include "core/providers/provider_definition.h"
#include "core/providers/provider_element.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vemlok {

class ProviderOverride;

namespace detail {

// The provider states of one container and the dependency graph between them (private to
// src/core/providers). Invalidation is lazy: a stale state recomputes when it is next used, or,
// when something listens to it or watches it, once on the next turn of the event loop. The
// dependants of a changed state become stale in turn; those of a merely stale one are marked
// "maybe stale" so that a read checks their dependencies first.
class ContainerCore final : public std::enable_shared_from_this<ContainerCore> {
public:
    explicit ContainerCore(const std::vector<ProviderOverride>& overrides);
    ~ContainerCore();

    // The state of the definition, created and computed if needed.
    ProviderElementBase& freshElement(const ProviderDefinition& definition);
    // As freshElement; an auto-dispose state that nothing uses goes on the next loop turn.
    ProviderElementBase& read(const ProviderDefinition& definition);
    ProviderSubscription listen(const ProviderDefinition& definition, ListenerCallback callback,
                                bool fireImmediately);
    void addDependency(ProviderElementBase& dependant, ProviderElementBase& dependency, Aspect aspect);

    void invalidate(const ProviderKey& key);
    void invalidateFamily(const ProviderIdentity* family);
    void markStale(ProviderElementBase& element);
    void markDependantsStale(ProviderElementBase& element, Aspect aspect);
    void requestDisposeCheck(ProviderElementBase& element);

    // Recomputes the queued states that are in use and disposes the unused auto-dispose ones.
    void flush();
    // Ends every state, dependants before their dependencies.
    void disposeAll();

private:
    ProviderElementBase& elementFor(const ProviderDefinition& definition);
    void ensureFresh(ProviderElementBase& element);
    void rebuild(ProviderElementBase& element);
    void markDependantsMaybeStale(ProviderElementBase& element);
    void enqueue(ProviderElementBase& element);
    void scheduleFlush();
    bool isUnused(const ProviderElementBase& element) const;
    void dispose(ProviderElementBase& element);
    [[noreturn]] void throwBuildCycle(const ProviderElementBase& element) const;
    void checkNoCycle(const ProviderElementBase& dependant, const ProviderElementBase& dependency) const;
    static bool findDependencyPath(const ProviderElementBase* from, const ProviderElementBase* target,
                                   std::vector<const ProviderElementBase*>& path,
                                   std::unordered_set<const ProviderElementBase*>& visited);

    std::unordered_map<ProviderKey, std::shared_ptr<const ProviderDefinition>, ProviderKeyHash> m_overrides;
    std::unordered_map<ProviderKey, std::unique_ptr<ProviderElementBase>, ProviderKeyHash> m_elements;
    std::vector<ProviderElementBase*> m_building; // the computations running now, outermost first
    std::deque<ProviderElementBase*> m_refreshQueue;
    std::vector<ProviderKey> m_disposeChecks;
    bool m_flushPosted = false;
    bool m_disposing = false;
};

} // namespace detail
} // namespace vemlok
