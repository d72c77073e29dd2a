/*
 * Turns a world, its game and the platform record into one JSON object. dumpState fills the top
 * level and lists the entities in the order the world gives them, while platformJson adds the
 * platform part, asking the question service what is on show at the moment of the dump.
 */
#include "hosts/headless/state_dump.h"

#include "engine/question.h"

namespace zel {

namespace {

nlohmann::json boxJson(const BoxRect& r) {
  return nlohmann::json::array({r.x, r.y, r.w, r.h});
}

nlohmann::json platformJson(const World& world, const PlatformRecord& platform) {
  nlohmann::json out;
  out["opened"] = platform.opened;
  out["clipboard"] =
      platform.clipboard ? nlohmann::json(*platform.clipboard) : nlohmann::json(nullptr);
  // Set to null first, so the key is there even with no question service or no question on show.
  out["question"] = nullptr;
  if (const QuestionService* q = world.services().question)
    if (auto shown = q->shown(world.view()))
      out["question"] = {{"handle", shown->handle},
                         {"text", shown->text},
                         {"yes", boxJson(shown->yes)},
                         {"no", boxJson(shown->no)}};
  return out;
}

}  // namespace

nlohmann::json dumpState(const World& world, const Game& game, const PlatformRecord& platform) {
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
    writeFields(*e, j);
    list.push_back(std::move(j));
  }
  out["entities"] = std::move(list);
  out["platform"] = platformJson(world, platform);
  return out;
}

}  // namespace zel
