/*
 * Builds the state dump as one JSON object, with the entities in an array in the order the world
 * lists them.
 */
#include "app/dump.h"

namespace zel {

nlohmann::json dumpState(const World& world, const Game& game) {
  nlohmann::json out;
  out["step"] = world.stepCount();
  out["screen"] = world.screenName();
  out["screen_step"] = world.screenStep();
  out["state"] = toJson(game.state);
  nlohmann::json list = nlohmann::json::array();
  for (const Entity* e : world.entities()) {
    nlohmann::json j;
    j["type"] = e->type();
    j["x"] = e->x;
    j["y"] = e->y;
    j["depth"] = e->depth;
    // Writes into the same object, so a type's own field must not reuse a common key.
    e->dumpFields(j);
    list.push_back(std::move(j));
  }
  out["entities"] = std::move(list);
  return out;
}

}  // namespace zel
