#pragma once
// The base of everything that lives in the scene (view objects and components),
// and Ref<T>, a reference to one that turns null when its target is destroyed.
#include <memory>
#include <type_traits>
#include <vector>

namespace Platform {

class ViewObject;

class Object {
public:
    struct Token {
        Object* target;
    };

    Object()
        : _token(std::make_shared<Token>(Token { this })) { }
    // A copy is a new object: references to the original do not follow it.
    Object(const Object&)
        : _token(std::make_shared<Token>(Token { this })) { }
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { _token->target = nullptr; }

    const std::shared_ptr<Token>& LivenessToken() const { return _token; }

private:
    std::shared_ptr<Token> _token;
};

// The type-erased side of Ref<T>, used by layout loading and instantiation.
class ReferenceBase {
public:
    virtual ~ReferenceBase() = default;

    Object* GetObject() const { return _token ? _token->target : nullptr; }
    void SetObject(Object* object) { _token = object ? object->LivenessToken() : nullptr; }
    // What a reference to the view object `target` means for this type: the object
    // itself for Ref<ViewObject>, else its first component of the referenced type.
    virtual Object* PickFrom(ViewObject& target) const = 0;
    virtual bool Accepts(Object* object) const = 0;

private:
    std::shared_ptr<Object::Token> _token;
};

template <class T>
class Ref final : public ReferenceBase {
public:
    Ref() = default;
    Ref(T* target) { Set(target); }
    Ref& operator=(T* target)
    {
        Set(target);
        return *this;
    }

    T* Get() const { return Cast(GetObject()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }

    Object* PickFrom(ViewObject& target) const override;
    bool Accepts(Object* object) const override { return object == nullptr || Cast(object) != nullptr; }

private:
    void Set(T* target)
    {
        if constexpr (std::is_base_of_v<Object, T>)
            SetObject(target);
        else
            SetObject(dynamic_cast<Object*>(target));
    }
    static T* Cast(Object* object)
    {
        if (!object)
            return nullptr;
        return dynamic_cast<T*>(object);
    }
};

// A list of references set from a layout (for example the option controls of a menu).
class ReferenceListBase {
public:
    virtual ~ReferenceListBase() = default;
    virtual std::size_t Size() const = 0;
    virtual void Resize(std::size_t size) = 0;
    virtual ReferenceBase& At(std::size_t index) = 0;
};

template <class T>
class RefList final : public ReferenceListBase {
public:
    std::vector<Ref<T>> items;

    std::size_t Size() const override { return items.size(); }
    void Resize(std::size_t size) override { items.resize(size); }
    ReferenceBase& At(std::size_t index) override { return items[index]; }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
};

}
