#pragma once

#include <QHashFunctions>
#include <QString>

#include <memory>

namespace vemlok::detail {

class ProviderElementBase;

// Its address is what identifies a provider: shared by the copies of a definition, by its
// overrides, and by all members of a family.
struct ProviderIdentity {};

// The argument of a family member, compared and hashed without knowing its type.
class FamilyArgumentBase {
public:
    virtual ~FamilyArgumentBase() = default;
    virtual std::size_t hash() const = 0;
    // Only called for arguments of the same family, hence of the same type.
    virtual bool equals(const FamilyArgumentBase& other) const = 0;
};

template <typename Arg>
class FamilyArgument final : public FamilyArgumentBase {
public:
    explicit FamilyArgument(Arg value)
        : m_value(std::move(value)) {}
    std::size_t hash() const override {
        using ::qHash; // a qHash declared in our namespaces must not hide Qt's
        return qHash(m_value);
    }
    bool equals(const FamilyArgumentBase& other) const override {
        return static_cast<const FamilyArgument&>(other).m_value == m_value;
    }

private:
    Arg m_value;
};

struct ProviderKey {
    std::shared_ptr<const ProviderIdentity> identity;
    std::shared_ptr<const FamilyArgumentBase> argument; // null unless a family member

    bool operator==(const ProviderKey& other) const;
};

struct ProviderKeyHash {
    std::size_t operator()(const ProviderKey& key) const;
};

// What a provider is, independent of any container: its name, its lifetime policy, its identity
// and how to make its per-container state. Immutable once made.
class ProviderDefinition : public std::enable_shared_from_this<ProviderDefinition> {
public:
    ProviderDefinition(QString name, bool autoDispose, ProviderKey key);
    ProviderDefinition(const ProviderDefinition&) = delete;
    ProviderDefinition& operator=(const ProviderDefinition&) = delete;
    virtual ~ProviderDefinition();

    const QString& name() const { return m_name; }
    bool isAutoDispose() const { return m_autoDispose; }
    const ProviderKey& key() const { return m_key; }

    virtual std::unique_ptr<ProviderElementBase> createElement() const = 0;

private:
    QString m_name;
    bool m_autoDispose;
    ProviderKey m_key;
};

// The definition of one kind of provider: Element is its per-container state, and
// Element::Create the function that computes it.
template <typename Element>
class DefinitionOf final : public ProviderDefinition {
public:
    using Create = typename Element::Create;

    DefinitionOf(QString name, bool autoDispose, ProviderKey key, Create create)
        : ProviderDefinition(std::move(name), autoDispose, std::move(key))
        , m_create(std::move(create)) {}

    static std::shared_ptr<const DefinitionOf> make(QString name, Create create, bool autoDispose = false) {
        return std::make_shared<DefinitionOf>(std::move(name), autoDispose, newKey(), std::move(create));
    }

    const Create& create() const { return m_create; }

    std::unique_ptr<ProviderElementBase> createElement() const override {
        return std::make_unique<Element>(std::static_pointer_cast<const DefinitionOf>(shared_from_this()));
    }

    // Another provider: it has an identity of its own.
    std::shared_ptr<const DefinitionOf> withAutoDispose() const {
        return std::make_shared<DefinitionOf>(name(), true, newKey(), m_create);
    }

    // The same provider computed differently: what an override installs in a container.
    std::shared_ptr<const DefinitionOf> withCreate(Create create) const {
        return std::make_shared<DefinitionOf>(name(), isAutoDispose(), key(), std::move(create));
    }

private:
    static ProviderKey newKey() { return ProviderKey{std::make_shared<ProviderIdentity>(), nullptr}; }

    Create m_create;
};

} // namespace vemlok::detail
