// Class identity of the kit's classes: every class answers whether it is (or derives from) a class
// given by key or by name, so that a component accepts only parameter records of the right class.
#pragma once

#include <string_view>

namespace UMC {

// One per class; its address is the key.
struct ClassKey {
    const char* name;
};

class KitObject {
public:
    virtual ~KitObject() = default;
    virtual bool IsKindOf(const ClassKey* key) const { return false; }
    virtual bool IsKindOf(std::string_view name) const { return false; }
};

// The object as a T when it is one, else null.
template <class T, class From>
T* KitCast(From* object) {
    return object && object->IsKindOf(T::StaticClassKey()) ? static_cast<T*>(object) : nullptr;
}

}  // namespace UMC

// Inside a kit class body: its key and name, and the identity queries that defer to the base.
#define UMC_CLASS_IDENTITY(Class, Base)                        \
public:                                                        \
    static const UMC::ClassKey* StaticClassKey() {             \
        static const UMC::ClassKey key{#Class};                \
        return &key;                                           \
    }                                                          \
    bool IsKindOf(const UMC::ClassKey* key) const override {   \
        return key == StaticClassKey() || Base::IsKindOf(key); \
    }                                                          \
    bool IsKindOf(std::string_view name) const override { return name == #Class || Base::IsKindOf(name); }
