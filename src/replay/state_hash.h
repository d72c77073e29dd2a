#pragma once

#include <cstdint>

namespace zel {

class World;
struct GameState;
struct Rules;

// A 64-bit hash of the gameplay state: the run's values of the game state
// and the achievement records' progress, then every entity of the current screen in
// creation order (type, placement, look, depth, timers and its named fields
// in the order the entity names them), each number by its exact bits. Persistent entities, the
// platform's notices and launch-wide values (addresses, the launch's step count) are left out: a
// re-simulation of the run starts them from elsewhere, and what of them the run reads is in the
// state above.
// What the hash covers is part of the rules (`rules`: the run's).
std::uint64_t stateHash(const World& world, const GameState& state, const Rules& rules);

}  // namespace zel
