/*
 * Computes provider states on demand and passes changes along their dependency graph. A lookup
 * takes elementFor, then ensureFresh, then rebuild if the state is unbuilt or proves stale.
 * Changes run the other way: markStale flags a state, marks its dependants as possibly stale and
 * queues it if observed, for a posted flush to recompute. Edges, build stack and refresh queue
 * hold raw pointers into m_elements, so a state must leave them before its map entry is erased.
 */
#include "core/providers/container_core.h"

#include "core/async/task.h"
#include "core/providers/provider_errors.h"
#include "core/providers/provider_override.h"
#include "core/providers/ref.h"

#include <QScopeGuard>
#include <QStringList>

#include <algorithm>

namespace vemlok::detail {
namespace {

// Resumes on the next turn of this thread's event loop (also driven by the test clock).
struct NextLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { postResume(threadResumer(), handle); }
    void await_resume() const noexcept {}
};

// The waiting coroutine holds the core weakly, so a posted flush does not keep a dropped container
// alive; the lock then keeps it alive until flush returns.
Task<void> flushOnNextTurn(std::weak_ptr<ContainerCore> core) {
    co_await NextLoopTurn{};
    if (const auto alive = core.lock())
        alive->flush();
}

QStringList namesOf(const std::vector<const ProviderElementBase*>& elements) {
    QStringList names;
    for (const auto* element : elements)
        names << element->name();
    return names;
}

} // namespace

ContainerCore::ContainerCore(const std::vector<ProviderOverride>& overrides) {
    for (const auto& override : overrides)
        m_overrides.insert_or_assign(override.replacement()->key(), override.replacement());
}

ContainerCore::~ContainerCore() = default;

ProviderElementBase& ContainerCore::freshElement(const ProviderDefinition& definition) {
    auto& element = elementFor(definition);
    ensureFresh(element);
    return element;
}

ProviderElementBase& ContainerCore::read(const ProviderDefinition& definition) {
    auto& element = freshElement(definition);
    // The check is only queued, so the reference outlives this call even with no user; flush asks
    // isUnused again, and a state taken into use meanwhile stays.
    if (isUnused(element))
        requestDisposeCheck(element);
    return element;
}

ProviderSubscription ContainerCore::listen(const ProviderDefinition& definition, ListenerCallback callback,
                                           bool fireImmediately) {
    auto& element = freshElement(definition);
    auto entry = std::make_shared<ListenerEntry>(ListenerEntry{std::move(callback), &element});
    element.m_listeners.push_back(entry);
    ProviderSubscription subscription(entry);
    if (fireImmediately)
        if (const void* value = element.currentValue())
            entry->callback(nullptr, value);
    return subscription;
}

void ContainerCore::addDependency(ProviderElementBase& dependant, ProviderElementBase& dependency,
                                  Aspect aspect) {
    // An edge already present passed this search before. The throw comes before either map
    // changes, so the two sides keep mirroring each other.
    if (!dependant.m_dependencies.contains(&dependency))
        checkNoCycle(dependant, dependency);
    const auto bit = static_cast<unsigned char>(aspect);
    dependant.m_dependencies[&dependency] |= bit;
    dependency.m_dependants[&dependant] |= bit;
}

void ContainerCore::invalidate(const ProviderKey& key) {
    if (const auto found = m_elements.find(key); found != m_elements.end())
        markStale(*found->second);
}

void ContainerCore::invalidateFamily(const ProviderIdentity* family) {
    for (const auto& [key, element] : m_elements)
        if (key.identity.get() == family)
            markStale(*element);
}

void ContainerCore::markStale(ProviderElementBase& element) {
    if (element.m_stale)
        return;
    element.m_stale = true;
    markDependantsMaybeStale(element);
    if (element.isObserved())
        enqueue(element);
}

void ContainerCore::markDependantsStale(ProviderElementBase& element, Aspect aspect) {
    const auto bit = static_cast<unsigned char>(aspect);
    std::vector<ProviderElementBase*> affected;
    for (const auto& [dependant, aspects] : element.m_dependants)
        if (aspects & bit)
            affected.push_back(dependant);
    for (auto* dependant : affected)
        markStale(*dependant);
}

void ContainerCore::requestDisposeCheck(ProviderElementBase& element) {
    if (!element.definition().isAutoDispose() || m_disposing)
        return;
    // Keys instead of pointers, because the state may be gone when the check runs; a key queued
    // twice finds no entry after the first disposal.
    m_disposeChecks.push_back(element.definition().key());
    scheduleFlush();
}

void ContainerCore::flush() {
    // Cleared before the work so that the catch below can post again. A flush posted during the
    // run ends at once if these loops have drained everything.
    m_flushPosted = false;
    try {
        while (!m_refreshQueue.empty() || !m_disposeChecks.empty()) {
            while (!m_refreshQueue.empty()) {
                auto* element = m_refreshQueue.front();
                m_refreshQueue.pop_front();
                element->m_queued = false;
                if (element->isObserved())
                    ensureFresh(*element);
            }
            // Disposing may make dependencies unused, which adds checks for the next round.
            for (const auto& key : std::exchange(m_disposeChecks, {})) {
                const auto found = m_elements.find(key);
                if (found != m_elements.end() && isUnused(*found->second))
                    dispose(*found->second);
            }
        }
    } catch (...) {
        // A listener failed; what is left still runs, on the next turn.
        scheduleFlush();
        throw;
    }
}

void ContainerCore::disposeAll() {
    m_disposing = true;
    std::vector<ProviderElementBase*> order;
    std::unordered_set<ProviderElementBase*> visited;
    // Post-order walk: with C watching B and B watching A, the order is C, B, A, whichever state
    // the map yields first.
    const std::function<void(ProviderElementBase*)> visit = [&](ProviderElementBase* element) {
        if (!visited.insert(element).second)
            return;
        for (const auto& [dependant, aspects] : element->m_dependants)
            visit(dependant);
        order.push_back(element);
    };
    for (const auto& [key, element] : m_elements)
        visit(element.get());
    for (auto* element : order)
        element->endComputation();
    m_refreshQueue.clear();
    m_disposeChecks.clear();
    m_elements.clear();
}

ProviderElementBase& ContainerCore::elementFor(const ProviderDefinition& definition) {
    if (m_disposing)
        throw ProviderDisposedError(
            QStringLiteral("%1 used while its container is disposed").arg(definition.name()));
    auto [slot, inserted] = m_elements.try_emplace(definition.key());
    if (inserted) {
        // An override changes which definition creates the state, not its key: m_overrides is
        // keyed by the replacement's own key, so dispose finds the state through
        // definition().key() either way.
        const auto overridden = m_overrides.find(definition.key());
        const auto& source = overridden != m_overrides.end() ? *overridden->second : definition;
        slot->second = source.createElement();
        slot->second->m_core = this;
    }
    return *slot->second;
}

void ContainerCore::ensureFresh(ProviderElementBase& element) {
    if (element.m_notifying)
        return;
    if (element.m_building)
        throwBuildCycle(element);
    // With C watching B and B watching A, invalidating A flags B and C as possibly stale. Reading
    // C descends to A and rebuilds it; if that does not mark B stale, B and C keep their results.
    if (element.m_built && !element.m_stale && element.m_maybeStale) {
        element.m_maybeStale = false;
        std::vector<ProviderElementBase*> dependencies;
        for (const auto& [dependency, aspects] : element.m_dependencies)
            dependencies.push_back(dependency);
        // A dependency that recomputes to a new value marks this element stale.
        for (auto* dependency : dependencies) {
            ensureFresh(*dependency);
            if (element.m_stale)
                break;
        }
    }
    if (!element.m_built || element.m_stale)
        rebuild(element);
}

void ContainerCore::rebuild(ProviderElementBase& element) {
    // Cleared before the build, so an invalidation that arrives during it is not lost but marks
    // the state stale again.
    element.m_stale = false;
    element.m_maybeStale = false;
    element.endComputation();
    std::vector<ProviderElementBase*> previousDependencies;
    for (const auto& [dependency, aspects] : element.m_dependencies) {
        dependency->m_dependants.erase(&element);
        previousDependencies.push_back(dependency);
    }
    element.m_dependencies.clear();

    element.m_ref = std::shared_ptr<Ref>(new Ref(element));
    m_building.push_back(&element);
    element.m_building = true;
    {
        // Runs also when build throws: the stack must match the builds in progress, and the failed
        // state counts as built, so it is not retried until stale.
        const auto done = qScopeGuard([&] {
            m_building.pop_back();
            element.m_building = false;
            element.m_built = true;
        });
        element.build(*element.m_ref);
    }
    // Queues dependencies the build did not take up again. One watched only after an await may be
    // queued too, but flush keeps it if it is in use by then.
    for (auto* dependency : previousDependencies)
        if (!dependency->m_dependants.contains(&element))
            requestDisposeCheck(*dependency);
}

void ContainerCore::markDependantsMaybeStale(ProviderElementBase& element) {
    std::vector<ProviderElementBase*> pending{&element};
    while (!pending.empty()) {
        auto* current = pending.back();
        pending.pop_back();
        for (const auto& [dependant, aspects] : current->m_dependants) {
            // A flagged dependant already passed the mark on to its own dependants, so the walk
            // stops there; in a diamond the shared bottom state is visited once.
            if (dependant->m_stale || dependant->m_maybeStale)
                continue;
            dependant->m_maybeStale = true;
            pending.push_back(dependant);
        }
    }
}

void ContainerCore::enqueue(ProviderElementBase& element) {
    if (element.m_queued)
        return;
    element.m_queued = true;
    m_refreshQueue.push_back(&element);
    scheduleFlush();
}

void ContainerCore::scheduleFlush() {
    if (m_flushPosted)
        return;
    m_flushPosted = true;
    // Needs a core owned by a shared_ptr; otherwise weak_from_this is empty and the posted flush
    // does nothing.
    flushOnNextTurn(weak_from_this()).detach();
}

// Pending waiters count as use, since destroying a FutureElement fails them with
// ProviderDisposedError; a state being built counts too, as its build is still on the stack.
bool ContainerCore::isUnused(const ProviderElementBase& element) const {
    return element.definition().isAutoDispose() && !element.isObserved() &&
           element.m_keepAliveLinks.empty() && !element.isAwaited() && !element.m_building;
}

void ContainerCore::dispose(ProviderElementBase& element) {
    if (element.m_queued)
        std::erase(m_refreshQueue, &element);
    element.endComputation();
    // Each dependency loses a user here and gets its own check, so a chain of unused states goes
    // one link per round of the same flush.
    for (const auto& [dependency, aspects] : element.m_dependencies) {
        dependency->m_dependants.erase(&element);
        requestDisposeCheck(*dependency);
    }
    element.m_dependencies.clear();
    const auto key = element.definition().key(); // the element goes with its map entry
    m_elements.erase(key);
}

// The stack from the element's entry onward is the cycle: with A, B, C building and B asked for
// again, the error names B, C, B.
void ContainerCore::throwBuildCycle(const ProviderElementBase& element) const {
    const auto first = std::find(m_building.begin(), m_building.end(), &element);
    std::vector<const ProviderElementBase*> cycle(first, m_building.end());
    cycle.push_back(&element);
    throw ProviderCycleError(namesOf(cycle));
}

// Watches made after an await are not on the build stack, so the graph itself is searched.
void ContainerCore::checkNoCycle(const ProviderElementBase& dependant,
                                 const ProviderElementBase& dependency) const {
    std::vector<const ProviderElementBase*> path{&dependant};
    std::unordered_set<const ProviderElementBase*> visited;
    if (findDependencyPath(&dependency, &dependant, path, visited))
        throw ProviderCycleError(namesOf(path));
}

// Depth-first search that leaves the found route in path and pops dead ends. If B depends on C and
// C on A, making A depend on B yields A, B, C, A.
bool ContainerCore::findDependencyPath(const ProviderElementBase* from, const ProviderElementBase* target,
                                       std::vector<const ProviderElementBase*>& path,
                                       std::unordered_set<const ProviderElementBase*>& visited) {
    path.push_back(from);
    if (from == target)
        return true;
    if (visited.insert(from).second)
        for (const auto& [dependency, aspects] : from->m_dependencies)
            if (findDependencyPath(dependency, target, path, visited))
                return true;
    path.pop_back();
    return false;
}

} // namespace vemlok::detail
