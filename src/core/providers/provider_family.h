#pragma once

#include "core/providers/provider_definition.h"

#include <functional>
#include <memory>

namespace vemlok {

class Ref;

// A family as a whole, for invalidating all of its members at once.
class ProviderFamilyBase {
public:
    const QString& name() const { return m_name; }
    const std::shared_ptr<const detail::ProviderIdentity>& identity() const { return m_identity; }

protected:
    explicit ProviderFamilyBase(QString name)
        : m_name(std::move(name))
        , m_identity(std::make_shared<detail::ProviderIdentity>()) {}

private:
    QString m_name;
    std::shared_ptr<const detail::ProviderIdentity> m_identity;
};

// Providers of kind P parameterised by an argument: family(arg) is the provider for that
// argument, with one state per distinct argument. Arg needs == and a qHash. A coroutine create
// function must take the argument by value (its frame outlives the call).
template <typename P, typename Arg>
class ProviderFamily final : public ProviderFamilyBase {
public:
    using Create = std::function<typename P::Result(Ref&, Arg)>;

    ProviderFamily(QString name, Create create)
        : ProviderFamilyBase(std::move(name))
        , m_create(std::move(create)) {}

    P operator()(Arg argument) const {
        detail::ProviderKey key{identity(), std::make_shared<detail::FamilyArgument<Arg>>(argument)};
        typename P::Create create = [create = m_create, argument = std::move(argument)](Ref& ref) {
            return create(ref, argument);
        };
        return P(std::make_shared<typename P::Definition>(name(), m_autoDispose, std::move(key),
                                                          std::move(create)));
    }

    // A new family whose members are auto-dispose providers.
    ProviderFamily autoDispose() const {
        ProviderFamily family(name(), m_create);
        family.m_autoDispose = true;
        return family;
    }

private:
    Create m_create;
    bool m_autoDispose = false;
};

} // namespace vemlok
