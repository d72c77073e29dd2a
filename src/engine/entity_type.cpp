#include "engine/entity_type.h"

#include <atomic>

namespace zel::detail {

TypeId nextTypeId() {
  // 0 stays free: an entity no world made has no type number.
  static std::atomic<TypeId> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace zel::detail
