#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace zel {

// A small number for each class the world is asked about: entity classes and
// the interfaces some of them also implement. Numbers are handed out as
// types are first named, so they differ from launch to launch; they only
// ever index tables and never reach a hash, a seed or a file. Taking one is
// safe from any thread.
using TypeId = std::uint32_t;

namespace detail {
TypeId nextTypeId();
}  // namespace detail

template <class T>
TypeId typeIdOf() {
  if constexpr (!std::is_same_v<T, std::remove_cv_t<T>>) {
    return typeIdOf<std::remove_cv_t<T>>();
  } else {
    static const TypeId id = detail::nextTypeId();
    return id;
  }
}

template <class... T>
struct TypeList {};

// Names an entity class's place among the types: the class itself and its
// direct bases (an interface the world is asked for, such as a star total
// display, is named too). Every class the world makes or is asked about
// says it, in a public section, so that a type includes its subclasses
// without asking the compiler's run-time type information in a step.
#define ZEL_ENTITY_TYPE(Self, ...) \
  using EntitySelf = Self;         \
  using EntityBases = ::zel::TypeList<__VA_ARGS__>

// One type an entity of a class is, and where in the entity that type's
// part begins (an interface's part may not begin at the entity's address).
struct TypeAncestor {
  TypeId type;
  std::ptrdiff_t offset;
};

// All the types of one concrete class, itself first.
using Lineage = std::vector<TypeAncestor>;

namespace detail {

template <class T, class = void>
struct HasPlace : std::false_type {};
template <class T>
struct HasPlace<T, std::void_t<typename T::EntitySelf>> : std::true_type {};

template <class T>
constexpr bool declaresPlace() {
  if constexpr (HasPlace<T>::value)
    return std::is_same_v<typename T::EntitySelf, T>;
  else
    return false;
}

inline void addAncestor(Lineage& out, TypeId type, std::ptrdiff_t offset) {
  for (const TypeAncestor& a : out)
    if (a.type == type) return;
  out.push_back({type, offset});
}

template <class X, class Root>
void collectLineage(Lineage& out, X* part, const Root* root);

template <class X, class Root, class... Bases>
void collectBases(Lineage& out, [[maybe_unused]] X* part, [[maybe_unused]] const Root* root,
                  TypeList<Bases...>) {
  (collectLineage<Bases>(out, static_cast<Bases*>(part), root), ...);
}

template <class X, class Root>
void collectLineage(Lineage& out, X* part, const Root* root) {
  addAncestor(out, typeIdOf<X>(),
              reinterpret_cast<const char*>(part) - reinterpret_cast<const char*>(root));
  if constexpr (declaresPlace<X>()) {
    collectBases(out, part, root, typename X::EntityBases{});
  } else if constexpr (HasPlace<X>::value) {
    // A class that does not say its place sits below the nearest one that does.
    using Up = typename X::EntitySelf;
    collectLineage<Up>(out, static_cast<Up*>(part), root);
  }
}

}  // namespace detail

}  // namespace zel
