// The registry of models that the server answers and the stores fill by property name. Each
// model class declares its properties once:
//
//     ModelClass<MessageModel>("MessageModel")
//         .property("messageID", &MessageModel::messageID)
//         .property("sendTime", &MessageModel::sendTime);
//
// The class is registered when that statement ends. Registration happens at start-up, before
// other threads look classes up; lookups and key-value access are then safe from any thread
// (each object is still used by one thread at a time).
//
// Key-value access converts as the platform's key-value coding does: a text property set from a
// number takes its description, a number or bool property set from text parses it, absent and
// Null clear the property (empty text, 0, false, nullptr, empty list), a model property takes
// only an object of its class.
#pragma once

#include "platform/foundation/Value.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace foundation {

enum class PropertyKind : std::uint8_t {
    String,
    Bool,
    Integer,  // any signed integer or enum member
    Unsigned,  // any unsigned integer member
    Float,
    Double,
    Date,
    Data,
    Value,  // a foundation::Value member, stored as given
    Object,  // std::shared_ptr<M> with M a model
    ObjectArray,  // std::vector<std::shared_ptr<M>>
};

struct PropertyInfo {
    std::string name;
    PropertyKind kind = PropertyKind::Value;
    std::function<Value(const Object&)> get;
    std::function<void(Object&, const Value&)> set;  // applies the conversions above
};

class ClassInfo {
public:
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] const std::vector<PropertyInfo>& properties() const noexcept
    {
        return properties_;
    }
    // nullptr when the class has no property `name`.
    [[nodiscard]] const PropertyInfo* property(std::string_view name) const noexcept;
    // A default-constructed instance.
    [[nodiscard]] std::shared_ptr<Object> create() const { return factory_(); }

private:
    template <class T> friend class ModelClass;
    friend class ModelRegistry;

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept
        {
            return std::hash<std::string_view> {}(s);
        }
    };

    std::string name_;
    std::type_index type_ = typeid(void);
    std::function<std::shared_ptr<Object>()> factory_;
    std::vector<PropertyInfo> properties_;
    // Property name → position, built at registration: answers fill models by name.
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

class ModelRegistry {
public:
    [[nodiscard]] static ModelRegistry& shared();

    // Adds or replaces a class.
    void registerClass(ClassInfo info);

    // Lookups; nullptr for an unknown class.
    [[nodiscard]] std::shared_ptr<const ClassInfo> classNamed(std::string_view name) const;
    [[nodiscard]] std::shared_ptr<const ClassInfo> classOf(const Object& object) const;
    // The registered name of the object's dynamic class, "" when unregistered.
    [[nodiscard]] std::string classNameOf(const Object& object) const;
    // A new instance of the named class; nullptr for an unknown class.
    [[nodiscard]] std::shared_ptr<Object> create(std::string_view className) const;

    // Key-value access on a registered object. setValueForKey answers false, changing nothing,
    // for an unregistered class or an unknown key; valueForKey answers absent then.
    [[nodiscard]] bool setValueForKey(
        Object& object, std::string_view key, const Value& value) const;
    [[nodiscard]] Value valueForKey(const Object& object, std::string_view key) const;

    // Dictionary round trips: property name → value, skipping absent values. Keys that are not
    // properties are ignored when reading.
    [[nodiscard]] Dictionary toDictionary(const Object& object) const;
    void setValuesForKeys(Object& object, const Dictionary& values) const;
    [[nodiscard]] std::shared_ptr<Object> fromDictionary(
        std::string_view className, const Dictionary& values) const;
    template <class T>
    [[nodiscard]] std::shared_ptr<T> fromDictionary(const Dictionary& values) const
    {
        auto info = classOfType(typeid(T));
        if (!info)
            return nullptr;
        return std::dynamic_pointer_cast<T>(fromDictionary(info->name(), values));
    }

    // Archive dictionaries: every property under its name with a leading underscore
    // ("_messageID"). Applying one sets only the keys present.
    [[nodiscard]] Dictionary archiveDictionary(const Object& object) const;
    void applyArchiveDictionary(Object& object, const Dictionary& archived) const;

    [[nodiscard]] std::shared_ptr<const ClassInfo> classOfType(std::type_index type) const;

private:
    ModelRegistry();
    struct State;
    std::unique_ptr<State> state_;
};

// Base for registered models: wires className() to the registry.
class Model : public Object {
public:
    [[nodiscard]] std::string className() const override
    {
        return ModelRegistry::shared().classNameOf(*this);
    }
};

// How a member type travels through a Value --------------------------------------------------

namespace internal {

template <class M> struct IsModelPointer : std::false_type {
};
template <class M> struct IsModelPointer<std::shared_ptr<M>> : std::is_base_of<Object, M> {
};
template <class M> struct IsModelVector : std::false_type {
};
template <class M>
struct IsModelVector<std::vector<std::shared_ptr<M>>> : std::is_base_of<Object, M> {
};

template <class M> PropertyKind propertyKindOf()
{
    if constexpr (std::is_same_v<M, std::string>)
        return PropertyKind::String;
    else if constexpr (std::is_same_v<M, bool>)
        return PropertyKind::Bool;
    else if constexpr (std::is_enum_v<M> || (std::is_integral_v<M> && std::is_signed_v<M>))
        return PropertyKind::Integer;
    else if constexpr (std::is_integral_v<M>)
        return PropertyKind::Unsigned;
    else if constexpr (std::is_same_v<M, float>)
        return PropertyKind::Float;
    else if constexpr (std::is_same_v<M, double>)
        return PropertyKind::Double;
    else if constexpr (std::is_same_v<M, Date>)
        return PropertyKind::Date;
    else if constexpr (std::is_same_v<M, Data>)
        return PropertyKind::Data;
    else if constexpr (std::is_same_v<M, Value>)
        return PropertyKind::Value;
    else if constexpr (IsModelPointer<M>::value)
        return PropertyKind::Object;
    else if constexpr (IsModelVector<M>::value)
        return PropertyKind::ObjectArray;
    else
        static_assert(sizeof(M) == 0, "unsupported model property type");
}

template <class I> I clampInteger(const Value& v)
{
    if constexpr (std::is_signed_v<I>) {
        std::int64_t x = v.longLongValue();
        if (x > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
            return std::numeric_limits<I>::max();
        if (x < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
            return std::numeric_limits<I>::min();
        return static_cast<I>(x);
    } else {
        // Negative numbers clear to 0 rather than wrapping to a huge count.
        bool negative
            = v.isNumber() && !v.isIntegral() ? v.doubleValue() < 0 : v.longLongValue() < 0;
        if (negative)
            return 0;
        std::uint64_t x = v.unsignedLongLongValue();
        if (x > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
            return std::numeric_limits<I>::max();
        return static_cast<I>(x);
    }
}

// `o` as a T, or nullptr. Registry calls hand a property the object of its own class far more
// often than a subclass, and an exact type match skips the cost of dynamic_cast.
template <class T, class O> T* modelCast(O& o)
{
    using Base = std::remove_const_t<O>;
    if constexpr (requires(Base * b) { static_cast<std::remove_const_t<T>*>(b); }) {
        if (typeid(o) == typeid(T))
            return static_cast<T*>(&o);
    }
    return dynamic_cast<T*>(&o);
}

template <class M> Value toValue(const M& m)
{
    if constexpr (
        std::is_same_v<M,
            std::
                string> || std::is_same_v<M, bool> || std::is_same_v<M, float> || std::is_same_v<M, double> || std::is_same_v<M, Date> || std::is_same_v<M, Data> || std::is_same_v<M, Value>)
        return Value(m);
    else if constexpr (std::is_enum_v<M>)
        return Value(static_cast<long long>(m));
    else if constexpr (std::is_integral_v<M> && std::is_signed_v<M>)
        return sizeof(M) <= 4 ? Value(static_cast<int>(m)) : Value(static_cast<long long>(m));
    else if constexpr (std::is_integral_v<M>)
        return sizeof(M) <= 4 ? Value(static_cast<unsigned>(m))
                              : Value(static_cast<unsigned long long>(m));
    else if constexpr (IsModelPointer<M>::value)
        return Value(std::static_pointer_cast<Object>(m));
    else if constexpr (IsModelVector<M>::value) {
        Array a;
        a.reserve(m.size());
        for (const auto& item : m)
            a.push_back(item ? Value(std::static_pointer_cast<Object>(item)) : Value::null());
        return Value(std::move(a));
    }
}

template <class M> void fromValue(M& m, const Value& v)
{
    if constexpr (std::is_same_v<M, std::string>) {
        if (v.isString())
            m = v.string();
        else if (v.isNumber())
            m = v.description();
        else
            m.clear();
    } else if constexpr (std::is_same_v<M, bool>) {
        m = v.boolValue();
    } else if constexpr (std::is_enum_v<M>) {
        m = static_cast<M>(clampInteger<std::underlying_type_t<M>>(v));
    } else if constexpr (std::is_integral_v<M>) {
        m = clampInteger<M>(v);
    } else if constexpr (std::is_same_v<M, float>) {
        m = v.floatValue();
    } else if constexpr (std::is_same_v<M, double>) {
        m = v.doubleValue();
    } else if constexpr (std::is_same_v<M, Date>) {
        m = v.isDate() ? v.date() : Date { v.doubleValue() };
    } else if constexpr (std::is_same_v<M, Data>) {
        m = v.data();
    } else if constexpr (std::is_same_v<M, Value>) {
        m = v;
    } else if constexpr (IsModelPointer<M>::value) {
        m = v.objectAs<typename M::element_type>();
    } else if constexpr (IsModelVector<M>::value) {
        m.clear();
        for (const Value& item : v.array()) {
            if (auto object = item.objectAs<typename M::value_type::element_type>())
                m.push_back(std::move(object));
        }
    }
}

}  // namespace internal

// Builder that declares a model class; registers it when the builder is destroyed (at the end
// of the declaring statement).
template <class T> class ModelClass {
    static_assert(std::is_base_of_v<Object, T>, "models derive from foundation::Object");
    static_assert(std::is_default_constructible_v<T>, "archived models need a default constructor");

public:
    explicit ModelClass(std::string name)
    {
        info_.name_ = std::move(name);
        info_.type_ = typeid(T);
        info_.factory_ = [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); };
    }
    ~ModelClass() { ModelRegistry::shared().registerClass(std::move(info_)); }
    ModelClass(const ModelClass&) = delete;
    ModelClass& operator=(const ModelClass&) = delete;

    // Declares a member of T (or of a base of T) as property `name`.
    template <class C, class M> ModelClass& property(std::string name, M C::*member)
    {
        static_assert(std::is_base_of_v<C, T>, "the member belongs to another class");
        PropertyInfo p;
        p.name = std::move(name);
        p.kind = internal::propertyKindOf<M>();
        p.get = [member](const Object& o) -> Value {
            auto* self = internal::modelCast<const T>(o);
            return self ? internal::toValue<M>(self->*member) : Value();
        };
        p.set = [member](Object& o, const Value& v) {
            if (auto* self = internal::modelCast<T>(o))
                internal::fromValue<M>(self->*member, v);
        };
        addProperty(std::move(p));
        return *this;
    }

    // Takes every property of an already registered base class.
    ModelClass& inherits(std::string_view baseName)
    {
        auto base = ModelRegistry::shared().classNamed(baseName);
        assert(base && "register the base class first");
        if (base) {
            for (const PropertyInfo& p : base->properties())
                addProperty(p);
        }
        return *this;
    }

private:
    void addProperty(PropertyInfo p)
    {
        for (PropertyInfo& existing : info_.properties_) {
            if (existing.name == p.name) {
                existing = std::move(p);  // a subclass redeclaring a property overrides it
                return;
            }
        }
        info_.properties_.push_back(std::move(p));
    }

    ClassInfo info_;
};

}  // namespace foundation
