#pragma once

#include <string_view>

namespace zel {

struct Game;

// Hears where runs begin and end, for the replay recorder and the verifier.
// A run begins with each entry to the game screen and ends when any screen
// is entered next (the game screen again included) or the launch ends.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Phase 6, before the entities placed on `screen` are made: the game
  // state is still that of the screen being left.
  virtual void screenEntering(Game& /*game*/, std::string_view /*screen*/) {}
  // A run is about to begin: the observer may fix the run seed
  // (Game::runSeedOverride) and the state the run starts from.
  virtual void runStarting(Game& /*game*/) {}
  // The gameplay stream has just been reseeded from `runSeed`; the game
  // screen's entities are made next.
  virtual void runStarted(Game& /*game*/, unsigned long long /*runSeed*/) {}
  // A dialog that ends the run opened (the continue offer, or game over),
  // after it took over what the counters still held.
  virtual void runEnded(Game& /*game*/, bool /*gameOver*/) {}
  // A continue was bought.
  virtual void continueBought(Game& /*game*/) {}
};

}  // namespace zel
