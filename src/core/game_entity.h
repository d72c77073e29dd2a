#pragma once

#include <string>

#include "core/game.h"
#include "engine/entity.h"
#include "engine/world.h"

namespace zel {

// The base of the game's entities: the shortcuts to the game state and the
// services that every handler uses.
class GameEntity : public Entity {
 public:
  ZEL_ENTITY_TYPE(GameEntity, Entity);

 protected:
  Game& game() const { return static_cast<Game&>(world().context()); }
  GameState& state() const { return game().state; }
  Random& rng() const { return *world().services().rng; }
  Random& fxRng() const { return *world().services().fxRng; }
  Random& drawRng() const { return world().drawRng(); }
  Log& log() const { return *world().services().log; }
  Device& device() const { return *world().services().device; }
  const Sprite& picture(std::string_view name) const { return world().services().atlas->get(name); }
};

}  // namespace zel
