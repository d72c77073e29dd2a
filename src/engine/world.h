#pragma once

// The entity world: the entities and their queries, the screens, the step
// and drawing, behind one class (World), with the types its screens are made
// of. The class is declared whole here, since every entity reaches it; its
// parts are defined each in a file of its own: world.cpp (entities made,
// ended and freed), world_queries.cpp (the type index, the point query),
// world_step.cpp (the order of one step), world_input.cpp,
// world_overlaps.cpp, world_screens.cpp, world_draw.cpp and world_reset.cpp.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/device.h"
#include "engine/entity.h"
#include "engine/input.h"
#include "engine/overlap_grid.h"
#include "engine/point_shortlist.h"
#include "engine/runner.h"
#include "engine/services.h"
#include "engine/sound.h"
#include "engine/sprite.h"

namespace zel {

// The game's own context, reached from every entity through the world.
// The game derives its context (the game state) from this.
class Context {
 public:
  virtual ~Context() = default;
  // The device changed shape (a resize event, in the input phase, after the
  // new size is in the device facts and before keys and touches are
  // delivered). Called whatever is suspended.
  virtual void deviceChanged() {}
};

struct Viewport {
  bool visible = true;
  double x = 0;
  double y = 0;
  double w = 768;
  double h = 1280;
};

struct Screen {
  std::string name;
  std::function<void(World&)> populate;  // creates the entities placed on the screen
  bool viewsEnabled = false;
  ViewRect view;
  Viewport viewport;
  BackgroundLayer background;  // the layer "Background"
};

// The surface the frame is rendered to before it is shown on the output.
struct RenderSurface {
  bool exists = true;
  int width = 768;
  int height = 1280;
};

// The world: entities, screens and the step. One step, in this order:
//  1. the HTTP service hands over its finished answers; asynchronous answers
//     are delivered (held for suspended entities), then
//     the addresses that failed to open (onAddressFailed);
//  2. countdown timers of active entities count down; those reaching 0 fire;
//  3. input: key handlers, then text handlers; then, on the entities under the point (topmost
//     first), press where the touch went down, followed by the press-anywhere
//     handlers; hold where the finger is at the end of the input; release
//     where it was lifted; while the platform's yes/no box shows, it takes
//     the touches and keys first;
//  4. step handlers of active entities, in creation order, over the list as
//     it was when the step began (entities created during the step wait);
//  5. overlap handlers for pairs of overlapping entities with a declared type;
//  6. a requested screen change, screen restart or program restart;
//  then the device's sent-to-background latch is cleared and destroyed
//  entities are freed. Drawing (draw) is separate and changes nothing that
//  the next step reads.
//
//  Before phase 1 the world notes each entity's motion fields, so that a
//  frame drawn part of the way to the next step (drawAt) can place it between
//  that step's start and end. Entities made in the step, moved by a jump
//  (Entity::jumped, a refit, a move longer than kLongestSlide) or living on
//  through a screen change or restart are drawn where they are.
class World : public Runner {
  struct Member {
    Entity* e;
    void* as;  // the same entity as the indexed type
  };

 public:
  World(Services services, double canvasWidth = 768, double canvasHeight = 1280);
  ~World() override;

  const Services& services() const { return services_; }
  // Randomness for looks drawn anew in every frame (a bomb's sparks): a
  // stream of its own that no step reads, so that how many frames are drawn
  // between steps changes nothing simulated. Choices a step makes for looks
  // (where a menu ball flies) come from Services::fxRng instead.
  Random& drawRng() const { return drawRng_; }
  void setContext(Context* c) { context_ = c; }
  Context& context() const { return *context_; }
  double canvasWidth() const { return canvasW_; }
  double canvasHeight() const { return canvasH_; }

  // --- Entities -------------------------------------------------------------
  template <class T, class... Args>
  T& create(double x, double y, Args&&... args) {
    static_assert(detail::declaresPlace<T>(), "an entity class must say ZEL_ENTITY_TYPE");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    const Lineage* lineage = lineageOf<T>(ref);
    adopt(std::move(owned), lineage, handlersOf<T>(), x, y);
    return ref;
  }
  void destroy(Entity& e);

  // The entities of type T or its subclasses alive when they are reached, in
  // creation order, among those made before the call (ones made while the
  // caller walks the range are left out, as from a list taken at the call).
  // The range walks the world's index of the type: nothing is allocated or
  // cast. It is read while its world lives, within the step it was taken in
  // or across steps; it converts to a vector for callers that keep a list.
  template <class T>
  class Range {
   public:
    using value_type = T*;
    using size_type = std::size_t;
    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = T*;
      using difference_type = std::ptrdiff_t;
      using pointer = T**;
      using reference = T*;
      iterator() = default;
      iterator(const std::vector<Member>* m, std::size_t pos, std::uint64_t limit)
          : m_(m), pos_(pos), limit_(limit) {
        settle();
      }
      T* operator*() const { return static_cast<T*>((*m_)[pos_].as); }
      iterator& operator++() {
        ++pos_;
        settle();
        return *this;
      }
      iterator operator++(int) {
        iterator old = *this;
        ++*this;
        return old;
      }
      bool operator==(const iterator& o) const {
        return atEnd() == o.atEnd() && (atEnd() || pos_ == o.pos_);
      }

     private:
      bool atEnd() const { return !m_ || pos_ >= m_->size() || (*m_)[pos_].e->seq_ >= limit_; }
      void settle() {
        while (!atEnd() && !(*m_)[pos_].e->alive_) ++pos_;
      }
      const std::vector<Member>* m_ = nullptr;
      std::size_t pos_ = 0;
      std::uint64_t limit_ = 0;
    };
    using const_iterator = iterator;

    Range(const std::vector<Member>& m, std::uint64_t limit) : m_(&m), limit_(limit) {}
    iterator begin() const { return iterator(m_, 0, limit_); }
    iterator end() const { return iterator(); }
    bool empty() const { return begin() == end(); }
    std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }
    T* front() const { return *begin(); }
    T* back() const {
      T* last = nullptr;
      for (T* t : *this) last = t;
      return last;
    }
    T* operator[](std::size_t i) const {
      return *std::next(begin(), static_cast<std::ptrdiff_t>(i));
    }
    operator std::vector<T*>() const { return {begin(), end()}; }

   private:
    const std::vector<Member>* m_;
    std::uint64_t limit_;
  };

  template <class T>
  Range<T> all() const {
    return Range<T>(indexOf<T>(), next_seq_);
  }
  template <class T>
  T* first() const {
    for (const Member& m : indexOf<T>())
      if (m.e->alive_) return static_cast<T*>(m.as);
    return nullptr;
  }
  template <class T>
  bool exists() const {
    return first<T>() != nullptr;
  }
  template <class T>
  int count() const {
    return static_cast<int>(all<T>().size());
  }
  // The topmost alive, active entity (smallest depth; among equal depths the
  // latest created) whose placed collision box contains the point.
  Entity* pointQuery(double px, double py, const Entity* except = nullptr) const;
  template <class T>
  T* pointQuery(double px, double py, const Entity* except = nullptr) const {
    static_assert(std::is_same_v<T, Entity> || detail::declaresPlace<T>(),
                  "a queried entity class must say ZEL_ENTITY_TYPE");
    const TypeId type = typeIdOf<T>();
    Entity* best = nullptr;
    void* bestAs = nullptr;
    for (const auto& e : entities_) {
      if (!e->alive_ || e->suspended_ || e.get() == except) continue;
      void* t = e->partAs(type);
      if (t && e->containsPoint(px, py) && (!best || drawsAbove(*e, *best))) {
        best = e.get();
        bestAs = t;
      }
    }
    return static_cast<T*>(bestAs);
  }
  // Many point queries in one area: the entities that could answer a query
  // inside the rectangle, in the order pointQuery weighs them. The list holds
  // until an entity is made, placed, turned, scaled, woken or suspended.
  void pointCandidates(double left, double top, double right, double bottom, const Entity* except,
                       std::vector<Entity*>& out) const;
  // The same, kept with each one's reach in a grid over the rectangle, so
  // that each point query tests only the boxes that can hold its point.
  // Entities drawn below depth `deepest` (a larger depth) are left out: for
  // a caller that acts only on entities at `deepest` or above, one of them
  // could only be the answer where none of those is.
  void pointCandidates(double left, double top, double right, double bottom, const Entity* except,
                       PointShortlist& out, int deepest = std::numeric_limits<int>::max()) const;
  // pointQuery's answer for a point inside the rectangle of `candidates`.
  static Entity* pointQueryAmong(const std::vector<Entity*>& candidates, double px, double py);
  std::size_t entityCount() const;  // alive entities
  // The alive entity with this creation number, or nullptr: a handle that
  // stays safe to hold after its entity has been freed.
  Entity* find(std::uint64_t seq) const;
  template <class T>
  T* find(std::uint64_t seq) const {
    Entity* e = find(seq);
    return e ? e->as<T>() : nullptr;
  }
  // Alive entities in creation order (for the state dump).
  std::vector<Entity*> entities() const;

  // Calls a user handler by name.
  void call(Entity& e, std::string_view handler) { e.onUser(handler); }

  // Stops every entity but those in `keep` (null ones are skipped): no step,
  // timers, drawing or input until resumeAll, and answers for them are held.
  // Entities created meanwhile run.
  void suspendAllBut(std::initializer_list<const Entity*> keep);
  void suspendAllBut(const Entity& keep) { suspendAllBut({&keep}); }
  void resumeAll();

  // --- Screens --------------------------------------------------------------
  void addScreen(std::string name, std::function<void(World&)> populate);
  int screenCount() const { return static_cast<int>(screens_.size()); }
  int screenIndex() const { return current_; }
  int screenIndexOf(std::string_view name) const;  // -1 when unknown
  Screen& screen(int index) { return screens_.at(static_cast<std::size_t>(index)); }
  Screen& currentScreen() { return screens_.at(static_cast<std::size_t>(current_)); }
  const Screen& currentScreen() const { return screens_.at(static_cast<std::size_t>(current_)); }
  const std::string& screenName() const { return currentScreen().name; }

  // Requests take effect at the end of the step (phase 6); the last one wins.
  void goToScreen(std::string_view name);
  void goToNextScreen();
  void restartScreen();
  void restartProgram();  // every entity removed, persistent ones too; start again on screen 0
  void endProgram();
  // Starts the program on screen 0. Called once by the host after setup.
  void start();
  // Puts the world back as it was made, for another program: every entity
  // freed (persistent ones too) without its destroy handler, no screens,
  // context, hooks or type indexes, every counter and queue at its start
  // (world_reset.cpp). Kept: the services, the canvas, the room of the
  // buffers and what it learnt of each entity class, none of which a program
  // could tell from new.
  void reset();

  RenderSurface& surface() { return surface_; }

  // Gives every screen the view `v`, views enabled, with a visible viewport
  // at (0, 0) of portW x portH: the refit after the device changed shape.
  // Entities anchored to the top or bottom edge of the current view move
  // with that edge (suspended ones too), keeping their distance to it.
  void refitViews(const ViewRect& v, double portW, double portH);

  // --- Input ------------------------------------------------------------------
  void queueInput(const InputEvent& e) override { pending_input_.push_back(e); }
  // The primary touch as it stands after this step's input.
  double touchX() const { return touch_x_; }
  double touchY() const { return touch_y_; }
  bool touchHeld() const { return touch_held_; }
  bool touchPressed() const { return touch_pressed_; }    // went down this step
  bool touchReleased() const { return touch_released_; }  // was lifted this step
  // Puts the touch down at (x, y) as one held from before, without a press:
  // a replayed run starts with the finger where the player's was.
  void holdTouch(double x, double y) {
    touch_held_ = true;
    touch_x_ = press_x_ = x;
    touch_y_ = press_y_ = y;
  }

  // --- Asynchronous answers ------------------------------------------------
  // Queues an answer for `target`; it is delivered in phase 1 of a step. An
  // answer for an entity that has ended is dropped.
  void postAnswer(const Entity& target, AsyncAnswer answer);

  // --- Running --------------------------------------------------------------
  void step() override;
  // Draws the world as the last step left it.
  void draw(Canvas& canvas) override;
  // Draws it `fraction` (0..1) of the way from the last step's start to its
  // end; 1 is draw. Every field is back at its step value when it returns.
  void drawAt(Canvas& canvas, double fraction) override;
  // True when frames drawn at different fractions would differ.
  bool inMotion() const override;
  // Drawn above everything at the end of each frame, the question included,
  // by whoever looks on (the replay mark): no entity of the world, so it
  // takes no creation number, no query finds it and no state holds it.
  void setOverlay(std::function<void(Canvas&, const ViewRect&)> draw) {
    overlay_ = std::move(draw);
  }
  // Off where no frame is drawn between two steps (headless runs, checks):
  // the step then skips noting where each picture starts, and drawAt draws
  // the step's end.
  void setSliding(bool on);
  // The pointer as the window last saw it, in canvas units, maybe ahead of
  // what the steps have been given (touchX/touchY): for drawing only, so the
  // trail's end can follow the pointer at the frame rate. Unset in headless
  // runs.
  void pointerAt(double x, double y) override { live_pointer_ = {true, x, y}; }
  struct LivePointer {
    bool known = false;
    double x = 0;
    double y = 0;
  };
  const LivePointer& livePointer() const { return live_pointer_; }
  bool finished() const override { return ended_; }
  ViewRect view() const override;
  std::uint64_t stepCount() const { return step_count_; }
  std::uint64_t screenStep() const { return screen_step_; }

  // Called after the program restarted and before screen 0 is populated
  // (the game resets its state there).
  std::function<void()> onProgramRestart;
  // Called in phase 1, after the answers, for each address that the system
  // started to open but then could not (UrlOpener::takeFailures), with the
  // reason in one line. The opener is asked only while this is set.
  std::function<void(const std::string& address, const std::string& reason)> onAddressFailed;

 private:
  friend class Entity;  // declaring partner types lists the entity for them
  enum class Request { none, screen, restartScreen, restartProgram };

  // The entities' lifecycle (world.cpp).
  void adopt(std::unique_ptr<Entity> e, const Lineage* lineage, std::uint32_t handlers, double x,
             double y);
  void flush();
  void noteEnded(const Entity& e);
  // The input phase (world_input.cpp).
  void applyInput();
  void deliverTouch(void (Entity::*handler)(), std::uint32_t bit, double px, double py);
  // The screens (world_screens.cpp).
  void applyRequest();
  void enterScreen(int index);
  void endScreenEntities(bool includePersistent);
  // Drawing (world_draw.cpp).
  void captureMotion();
  void drawFrame(Canvas& canvas);
  // Smaller depth on top; among equal depths the latest created.
  static bool drawsAbove(const Entity& a, const Entity& b) {
    return a.depth < b.depth || (a.depth == b.depth && a.seq_ > b.seq_);
  }
  bool active(const Entity& e) const { return e.alive_ && !e.suspended_; }

  // The type index (world_queries.cpp): for each type the game has asked
  // about, its entities in creation order (destroyed ones until the flush),
  // each with its pointer as that type. Made on the first query of a type
  // and kept up as entities are made and freed. Types are numbered
  // (typeIdOf), so finding a type's index is a look into a table.
  struct TypeIndex {
    std::vector<Member> members;
    bool stale = false;  // holds destroyed entities
  };
  template <class T>
  const std::vector<Member>& indexOf() const {
    static_assert(!std::is_base_of_v<Entity, T> || detail::declaresPlace<T>(),
                  "a queried entity class must say ZEL_ENTITY_TYPE");
    return indexOf(typeIdOf<T>());
  }
  const std::vector<Member>& indexOf(TypeId type) const {
    if (type < index_.size() && index_[type]) return index_[type]->members;
    return addIndex(type);
  }
  const std::vector<Member>& addIndex(TypeId type) const;
  void indexEntity(Entity& e);
  // What the world knows of each concrete class it has made, by its number:
  // every type it is, and which of those have an index.
  struct Kind {
    Lineage lineage;
    Lineage indexed;
    std::uint64_t epoch = 0;  // indexes_made_ when `indexed` was taken
  };
  template <class T>
  const Lineage* lineageOf(T& made) {
    const TypeId id = typeIdOf<T>();
    if (id < kinds_.size() && kinds_[id]) return &kinds_[id]->lineage;
    Lineage lineage;
    detail::collectLineage<T>(lineage, &made, static_cast<const Entity*>(&made));
    return addKind(id, std::move(lineage));
  }
  const Lineage* addKind(TypeId id, Lineage lineage);
  const Lineage& indexesOf(const Entity& e);

  // The overlap phase (world_overlaps.cpp, its grid in overlap_grid.*).
  void runOverlaps();
  void refreshBounds(std::size_t i);
  // What an entity's box follows from; equal placements give equal boxes.
  struct Placement {
    double x, y, xscale, yscale, angle;
    const Sprite* sprite;
    const Sprite* mask;
    bool alive, suspended;
    bool operator==(const Placement& o) const;
  };
  static Placement placementOf(const Entity& e);
  struct Bounds {
    std::array<std::array<double, 2>, 4> corners{};  // the box, when valid
    Placement placed{};                              // as the bounds were taken
    // overlap_calls_ when `placed` was last found to be the entity's
    // placement: only a handler moves an entity during the phase.
    std::uint64_t checked = 0;
  };
  // True while the entity stands as its bounds were taken.
  bool boundsCurrent(std::size_t i);
  void notePartnerMoved(std::uint32_t slot);
  void nearbyPartners(std::size_t group, std::uint32_t watcher, std::uint32_t after,
                      std::vector<std::uint32_t>& out);
  void noteOverlaps(Entity& e);

  // A field added here is put back by reset() too.
  Services services_;
  mutable Random drawRng_{0x64726177ULL};
  Context* context_ = nullptr;
  double canvasW_;
  double canvasH_;
  std::vector<std::unique_ptr<Entity>> entities_;  // creation order, destroyed ones until flush
  std::vector<std::unique_ptr<Entity>> graveyard_;
  std::uint64_t next_seq_ = 1;
  std::vector<Screen> screens_;
  int current_ = 0;
  bool started_ = false;
  Request request_ = Request::none;
  int request_screen_ = -1;
  bool ended_ = false;
  // The place in entities_ of the first entity that ended since the last flush.
  static constexpr std::size_t kNoneEnded = ~std::size_t{0};
  std::size_t firstEnded_ = kNoneEnded;
  RenderSurface surface_;

  std::vector<InputEvent> pending_input_;
  double touch_x_ = 0;
  double touch_y_ = 0;
  double press_x_ = 0;  // where the touch went down
  double press_y_ = 0;
  double release_x_ = 0;  // where it was lifted
  double release_y_ = 0;
  bool touch_held_ = false;
  bool touch_pressed_ = false;
  bool touch_released_ = false;

  struct PendingAnswer {
    std::uint64_t target;
    AsyncAnswer answer;
  };
  std::deque<PendingAnswer> answers_;

  std::uint64_t step_count_ = 0;
  std::uint64_t screen_step_ = 0;
  std::vector<Entity*> scratch_;     // reused per-step snapshot
  std::vector<Entity*> listeners_;   // those of it with key or touch handlers
  std::uint64_t scratch_limit_ = 0;  // the first creation number not in it
  std::vector<Entity*> draw_order_;  // reused per frame
  std::vector<Entity*> placed_;      // slid for the frame being drawn
  std::function<void(Canvas&, const ViewRect&)> overlay_;
  bool sliding_ = true;
  LivePointer live_pointer_;
  std::vector<Entity*> touch_hits_;  // reused per touch delivery
  std::vector<Bounds> bounds_;       // the boxes of scratch_, for the overlap phase
  std::vector<Aabb> aabbs_;          // and their axis-aligned bounds
  // Counts up at each overlap phase and after each onOverlap call: a
  // Bounds::checked equal to it was checked since anything could move.
  std::uint64_t overlap_calls_ = 1;
  // The entities that declared partner types, in creation order once sorted.
  std::vector<Entity*> overlappers_;
  bool overlappers_sorted_ = true;
  // For the overlap phase: each distinct set of partner types with the
  // scratch_ places of its partners in order, a flag per place, and a grid.
  struct OverlapGroup {
    const std::vector<TypeId>* types;
    std::vector<std::uint32_t> partners;
    std::vector<char> isPartner;
    bool useGrid = false;  // many partners: the grid shortlists them
    OverlapGrid grid;
  };
  std::vector<OverlapGroup> overlap_groups_;
  std::size_t overlap_group_count_ = 0;
  struct Watcher {
    std::uint32_t slot;
    std::uint32_t group;
  };
  std::vector<Watcher> watchers_;
  std::vector<char> overlap_placed_;   // per scratch_ place: bounds taken
  std::vector<std::uint32_t> nearby_;  // reused partner shortlist

  // Queries are const and build the index of a new type on the way; an
  // index is owned apart so that ranges over it survive new indexes.
  mutable std::vector<std::unique_ptr<TypeIndex>> index_;
  mutable std::uint64_t indexes_made_ = 0;
  std::vector<std::unique_ptr<Kind>> kinds_;
};

}  // namespace zel
