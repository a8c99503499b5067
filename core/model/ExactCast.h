#pragma once
// The object as a T when it is exactly a T, else null: one comparison of types where
// dynamic_cast searches the whole class graph, in full whenever the answer is no. Play asks it
// of every child of every item it reports, and most children are something else.
// Only for classes that nothing derives from (the compiler holds callers to that).

#include <type_traits>
#include <typeinfo>

namespace ostrel {

template <class T, class From> [[nodiscard]] auto* exactCast(From* object)
{
    static_assert(std::is_final_v<T>, "a class derived from T would not be found");
    using Result = std::conditional_t<std::is_const_v<From>, const T, T>;
    return object && typeid(*object) == typeid(T) ? static_cast<Result*>(object) : nullptr;
}

} // namespace ostrel
