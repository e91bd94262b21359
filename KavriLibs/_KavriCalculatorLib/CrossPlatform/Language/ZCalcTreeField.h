#pragma once
#include <cstddef>
#include <type_traits>

struct ASTNode;
struct symbol;
union ASTNodeLink;

// A field of a tree node or of a symbol: read as its value anywhere, written only by the node's and the
// symbol's own setters, which move the tree revision on. It costs what the bare value does.
template <typename T> class ZCalcTreeField
{
public:
    ZCalcTreeField() = default;
    constexpr explicit ZCalcTreeField(T value) : mValue(value) {}
    // So that a choice between a pointer field and none reads as it does for the bare pointer.
    template <typename P = T, typename = std::enable_if_t<std::is_pointer_v<P>>>
    constexpr ZCalcTreeField(std::nullptr_t) : mValue(nullptr)
    {
    }
    ZCalcTreeField(const ZCalcTreeField&) = default;

    constexpr operator T() const { return mValue; }
    // For a pointer: the object it points to, as the bare pointer gives it.
    constexpr T operator->() const { return mValue; }
    // An explicit cast to a code, as the bare number allows.
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
    constexpr explicit operator E() const
    {
        return static_cast<E>(mValue);
    }

private:
    friend struct ASTNode;
    friend struct symbol;
    friend union ASTNodeLink;

    ZCalcTreeField& operator=(const ZCalcTreeField&) = default;
    ZCalcTreeField& operator=(T value)
    {
        mValue = value;
        return *this;
    }

    T mValue;
};
