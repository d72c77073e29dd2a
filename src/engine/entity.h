#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas.h"
#include "engine/color.h"
#include "engine/entity_type.h"
#include "engine/fields.h"
#include "engine/input.h"
#include "engine/motion.h"
#include "engine/picture.h"
#include "engine/sprite.h"

namespace zel {

class World;

// An answer that arrives between steps for the entity that asked: an HTTP
// transfer, the yes/no question. Delivered in the first phase of a step.
struct AsyncAnswer {
  AsyncAnswer() = default;
  AsyncAnswer(std::string k, int req, int stat, std::string text = {})
      : kind(std::move(k)), request(req), status(stat), payload(std::move(text)) {}

  std::string kind;     // "http", "question", ...
  int request = 0;      // the id the service gave when it was asked
  int status = 0;       // the service's status (HTTP code, 1 yes / 0 no, -1 failure)
  std::string payload;  // response text or bytes
  // HTTP: the decoded picture of a picture request; null when there is none.
  std::shared_ptr<const Picture> picture;
  // HTTP: the body broke the request's size limit or kind and was dropped.
  bool refused = false;
};

inline constexpr int kTimerCount = 12;

class Entity;

// The input and step handlers a class has of its own (or from a base below
// Entity): the world calls only those, since Entity's own do nothing.
namespace handler {
inline constexpr std::uint32_t kKey = 1u << 0;
inline constexpr std::uint32_t kPress = 1u << 1;
inline constexpr std::uint32_t kHold = 1u << 2;
inline constexpr std::uint32_t kRelease = 1u << 3;
inline constexpr std::uint32_t kGlobalPress = 1u << 4;
inline constexpr std::uint32_t kStep = 1u << 5;
inline constexpr std::uint32_t kTimer = 1u << 6;
}  // namespace handler

// The edge of the view an entity keeps its distance to when the view changes
// shape (World::refitViews): a button standing above the bottom edge of the
// device stays there when the window is made taller.
enum class Anchor { none, top, bottom };

// The base of everything that acts or is drawn. A subclass overrides the
// handlers it needs; the world calls them in the order of World::step.
//
// Lifecycle: World::create constructs the entity, runs onCreate at once and
// returns it, so the creator can set fields right after; its first onStep is
// in the next step. World::destroy runs onDestroy at once and takes the
// entity out of every query at once; its memory is freed after the step.
// Entities that end because their screen ends (or the program restarts) do
// not get onDestroy: owned resources are released by the destructor.
class Entity {
  // What the world reads of every entity in every step, kept at the front
  // with the placement and the timers, so that a pass over the entities
  // touches few cache lines.
  friend class World;
  friend class PointShortlist;
  std::uint64_t seq_ = 0;
  std::uint32_t handlers_ = ~0u;  // handler::k... bits; all of them outside a world
  std::uint32_t slot_ = 0;        // the place in the current step's snapshot (World::scratch_)
  bool alive_ = true;
  bool dying_ = false;
  bool suspended_ = false;

 public:
  // --- Placement: what point queries and the overlap phase read of every
  // entity, beside the flags above ----------------------------------------
  double x = 0;
  double y = 0;
  const Sprite* sprite = nullptr;
  const Sprite* mask = nullptr;  // collision box source; the sprite when null
  double image_xscale = 1;
  double image_yscale = 1;
  int depth = 0;  // drawing order: smaller draws on top

  ZEL_ENTITY_TYPE(Entity);
  Entity() { timer.fill(-1); }
  virtual ~Entity() = default;
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  // The object type's name, as shown in dumps ("o_egg").
  virtual const char* type() const = 0;

  // --- Handlers, in the order a step calls them ---------------------------
  // Right after construction, inside World::create.
  virtual void onCreate() {}
  // Phase 1: an asynchronous answer for this entity.
  virtual void onAsync(const AsyncAnswer&) {}
  // Phase 2: countdown timer k reached 0 (timers count down before input).
  virtual void onTimer(int /*k*/) {}
  // Phase 3: a key went down this step.
  virtual void onKey(Key) {}
  // Phase 3, after the keys: typing into the open text field (an input
  // event of kind `text`), each event in the order it came.
  virtual void onText(const InputEvent&) {}
  // Phase 3: the primary touch went down / is held / was lifted on this
  // entity's collision box. Every entity under the point gets it, topmost
  // first. The point is the one of that part of the touch: the touch-down
  // point for a press, the finger's point after the step's moves for a hold
  // (in every step it is down, the press step too), the lift point for a
  // release (so a touch that went down on one entity and ends on another
  // releases on the second).
  virtual void onPress() {}
  virtual void onHold() {}
  virtual void onRelease() {}
  // Phase 3: the primary touch went down anywhere (after the onPress calls).
  virtual void onGlobalPress() {}
  // Phase 4: once per step, in creation order.
  virtual void onStep() {}
  // Phase 5: this entity's collision box overlaps `other`, whose type was
  // declared with overlapWith<T>().
  virtual void onOverlap(Entity& /*other*/) {}
  // Phase 7: drawing. The default draws the picture as placed.
  virtual void onDraw(Canvas& canvas);
  // Inside World::destroy, before the entity leaves the queries.
  virtual void onDestroy() {}
  // After a new screen's placed entities were created, on every entity.
  virtual void onScreenStart() {}
  // A user handler invoked by name by another entity (World::call).
  virtual void onUser(std::string_view /*name*/) {}

  // Named fields for the state dump and the replay checkpoints (type,
  // position and depth are added by the world), in a fixed order.
  virtual void fields(FieldVisitor& /*out*/) const {}
  // Fields that only JSON holds well (nested tables): dumped and hashed as
  // such, after fields(). Building JSON costs; a simulated entity uses fields().
  virtual void dumpFields(nlohmann::json& /*out*/) const {}

  // When a step begins: names the fields that place the entity's picture, so
  // that frames drawn between two steps slide them (see motion.h). The
  // default is the position, angle and scale; an entity that draws from
  // fields of its own adds those. Must only name fields of this entity.
  virtual void motion(Motion& m);
  // This step moved the entity by a jump (a teleport, a shift that is not a
  // move): until the next step it is drawn where it is, not slid there.
  void jumped() { slides_ = false; }

  // Countdown timers in steps; -1 is not running. Setting timer[k] = N makes
  // onTimer(k) fire N steps later.
  std::array<int, kTimerCount> timer;

  // --- Look ----------------------------------------------------------------
  int image_index = 0;
  double image_angle = 0;  // degrees, counter-clockwise
  Color image_blend = kWhite;
  double image_alpha = 1;
  bool visible = true;
  bool persistent = false;  // survives screen changes (not program restarts)
  Anchor anchor = Anchor::none;

  // Declares that onOverlap is called with entities of type T (and its subclasses).
  template <class T>
  void overlapWith() {
    static_assert(detail::declaresPlace<T>(), "the partner type must say ZEL_ENTITY_TYPE");
    addOverlapType(typeIdOf<T>());
  }

  // This entity as a T (its class or one of its bases), or null: the type
  // numbers the world gave its class, with no run-time type information.
  template <class T>
  T* as() {
    static_assert(!std::is_base_of_v<Entity, T> || detail::declaresPlace<T>(),
                  "an entity class asked for must say ZEL_ENTITY_TYPE");
    return static_cast<T*>(partAs(typeIdOf<T>()));
  }
  template <class T>
  const T* as() const {
    return const_cast<Entity*>(this)->as<T>();
  }

  World& world() const { return *world_; }
  bool alive() const { return alive_; }
  bool suspended() const { return suspended_; }
  std::uint64_t seq() const { return seq_; }
  void destroy();

  // The collision box as placed, scaled and turned; false when there is none.
  bool hasBox() const {
    const Sprite* m = mask ? mask : sprite;
    return m && image_xscale != 0 && image_yscale != 0 && std::isfinite(image_xscale) &&
           std::isfinite(image_yscale);
  }
  bool containsPoint(double px, double py) const {
    if (!hasBox()) return false;
    const double dx = px - x, dy = py - y;
    if (dx * dx + dy * dy > reachSquared()) return false;
    return boxHolds(dx, dy);
  }
  // With a box: no point farther than the root of this from (x, y) is in it.
  // A turn keeps distances: a point farther from the origin than every
  // corner of the box is outside it whatever the angle. The margin is far
  // wider than rounding, so this spares the turn without changing an answer.
  double reachSquared() const {
    const Sprite* m = mask ? mask : sprite;
    const double rx =
        std::max(std::fabs(m->box.left - m->originX), std::fabs(m->box.right - m->originX)) *
        std::fabs(image_xscale);
    const double ry =
        std::max(std::fabs(m->box.top - m->originY), std::fabs(m->box.bottom - m->originY)) *
        std::fabs(image_yscale);
    return (rx * rx + ry * ry) * 1.0001 + 1;
  }
  bool overlaps(const Entity& other) const;
  // Whether two placed boxes (as boxCorners gives them) overlap.
  static bool boxesOverlap(const std::array<std::array<double, 2>, 4>& a,
                           const std::array<std::array<double, 2>, 4>& b);
  // The four corners of the placed box (clockwise from the box's top-left).
  std::array<std::array<double, 2>, 4> boxCorners() const;

 private:
  World* world_ = nullptr;
  int screen_ = -1;
  void addOverlapType(TypeId type);
  // containsPoint past its quick tests: (dx, dy) from the entity to the point.
  bool boxHolds(double dx, double dy) const;
  void* partAs(TypeId type) {
    if (lineage_)
      for (const TypeAncestor& a : *lineage_)
        if (a.type == type) return reinterpret_cast<char*>(this) + a.offset;
    return nullptr;
  }
  // The types of the entity's class, from its world; null outside a world.
  const Lineage* lineage_ = nullptr;
  // The partner types of onOverlap, and whether the world lists it for them.
  std::vector<TypeId> overlaps_;
  bool overlapper_ = false;
  // For drawing only: the motion fields as the current step began, and
  // whether the entity slides from them (not when made or moved by a jump
  // in this step). Never read by a step, never dumped.
  std::vector<Motion::Slot> motion_;
  bool slides_ = false;
};

// The handlers T overrides. A handler named through T is Entity's own
// exactly when no class between them declares one: the member's class says.
template <class T>
constexpr std::uint32_t handlersOf() {
  std::uint32_t h = 0;
  if (!std::is_same_v<decltype(&T::onKey), void (Entity::*)(Key)>) h |= handler::kKey;
  if (!std::is_same_v<decltype(&T::onPress), void (Entity::*)()>) h |= handler::kPress;
  if (!std::is_same_v<decltype(&T::onHold), void (Entity::*)()>) h |= handler::kHold;
  if (!std::is_same_v<decltype(&T::onRelease), void (Entity::*)()>) h |= handler::kRelease;
  if (!std::is_same_v<decltype(&T::onGlobalPress), void (Entity::*)()>) h |= handler::kGlobalPress;
  if (!std::is_same_v<decltype(&T::onStep), void (Entity::*)()>) h |= handler::kStep;
  if (!std::is_same_v<decltype(&T::onTimer), void (Entity::*)(int)>) h |= handler::kTimer;
  return h;
}

// An entity's named fields as the state dump shows them: fields() then dumpFields().
void writeFields(const Entity& e, nlohmann::json& out);

}  // namespace zel
