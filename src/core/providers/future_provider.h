#pragma once

#include "core/async/task.h"
#include "core/providers/async_value.h"
#include "core/providers/provider_errors.h"
#include "core/providers/provider_family.h"
#include "core/providers/ref.h"
#include "core/providers/typed_provider.h"
#include "core/providers/value_element.h"

#include <functional>
#include <optional>
#include <vector>

namespace vemlok {
namespace detail {

// The state of a future provider. Each computation has its own Ref; a computation whose Ref
// was detached (superseded or disposed) completes into nothing.
template <typename T>
class FutureElement final : public ValueElement<AsyncValue<T>> {
public:
    using Create = std::function<Task<T>(Ref&)>;

    explicit FutureElement(std::shared_ptr<const DefinitionOf<FutureElement>> definition)
        : ValueElement<AsyncValue<T>>(std::move(definition)) {}

    ~FutureElement() override {
        for (const auto& waiter : m_waiters)
            waiter.setError(ProviderDisposedError(
                QStringLiteral("%1 was disposed before its computation finished").arg(this->name())));
    }

    // The result of the current computation, or of the one that replaces it before it ends.
    Task<T> future() {
        const auto& current = this->value();
        if (!current.isLoading()) {
            TaskSource<T> settled;
            if (current.hasError())
                settled.setException(current.error());
            else
                settled.setValue(current.value());
            return settled.task();
        }
        m_waiters.emplace_back();
        return m_waiters.back().task();
    }

private:
    void build(Ref& ref) override {
        const auto& create = static_cast<const DefinitionOf<FutureElement>&>(this->definition()).create();
        Task<T> computation = [&] {
            try {
                return create(ref);
            } catch (...) {
                TaskSource<T> failed;
                failed.setException(std::current_exception());
                return failed.task();
            }
        }();
        m_settled = false;
        settleWhenDone(this->currentRef(), std::move(computation)).detach();
        // A computation that finished at once goes straight to its result.
        if (!m_settled)
            this->setValue(AsyncValue<T>::loading(previousData()));
        this->notifyNewComputation();
    }

    bool isAwaited() const override { return !m_waiters.empty(); }

    static Task<void> settleWhenDone(std::shared_ptr<Ref> ref, Task<T> computation) {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await std::move(computation));
        } catch (...) {
            error = std::current_exception();
        }
        if (auto* element = ProviderElementBase::computingElement(*ref))
            static_cast<FutureElement&>(*element).settle(std::move(value), std::move(error));
    }

    void settle(std::optional<T> value, std::exception_ptr error) {
        m_settled = true;
        const auto waiters = std::exchange(m_waiters, {});
        if (error)
            this->setValue(AsyncValue<T>::error(error, previousData()));
        else
            this->setValue(AsyncValue<T>::data(*value));
        for (const auto& waiter : waiters) {
            if (error)
                waiter.setException(error);
            else
                waiter.setValue(*value);
        }
        if (!waiters.empty())
            this->requestDisposeCheck();
    }

    std::optional<T> previousData() const {
        const auto& stored = this->storedValue();
        if (stored && stored->hasValue())
            return stored->value();
        return std::nullopt;
    }

    std::vector<TaskSource<T>> m_waiters;
    bool m_settled = false;
};

// `provider.future()`: the result of the current computation as a Task; its watchers
// recompute only when a new computation starts.
template <typename T>
class FutureListenable final {
public:
    using Value = Task<T>;
    using Element = FutureElement<T>;
    static constexpr Aspect aspect = Aspect::Computation;
    static Value valueOf(Element& element) { return element.future(); }

    explicit FutureListenable(std::shared_ptr<const ProviderDefinition> definition)
        : m_definition(std::move(definition)) {}
    const std::shared_ptr<const ProviderDefinition>& definition() const { return m_definition; }

private:
    std::shared_ptr<const ProviderDefinition> m_definition;
};

} // namespace detail

// A value computed by a coroutine (create returns a Task<T>), seen as an AsyncValue<T>. It
// recomputes when invalidated or when a watched provider changes; meanwhile it is loading
// with the previous data kept, and the result of a superseded computation is dropped.
// `co_await ref.watch(provider.future())` waits for the current computation.
template <typename T>
class FutureProvider final : public detail::TypedProvider<FutureProvider<T>, detail::FutureElement<T>> {
    using Base = detail::TypedProvider<FutureProvider<T>, detail::FutureElement<T>>;

public:
    using typename Base::Create;
    using typename Base::Element;
    using Value = AsyncValue<T>;
    using Result = Task<T>;
    static constexpr detail::Aspect aspect = detail::Aspect::Value;
    static Value valueOf(Element& element) { return element.value(); }

    FutureProvider(QString name, Create create)
        : Base(Base::Definition::make(std::move(name), std::move(create))) {}

    template <typename Arg>
    static ProviderFamily<FutureProvider, Arg> family(QString name,
                                                      std::function<Task<T>(Ref&, Arg)> create) {
        return ProviderFamily<FutureProvider, Arg>(std::move(name), std::move(create));
    }

    detail::FutureListenable<T> future() const { return detail::FutureListenable<T>(this->definition()); }
    ProviderOverride overrideWith(Create create) const { return this->overrideCreate(std::move(create)); }

private:
    template <typename, typename>
    friend class ProviderFamily;

    explicit FutureProvider(std::shared_ptr<const typename Base::Definition> definition)
        : Base(std::move(definition)) {}
};

} // namespace vemlok
