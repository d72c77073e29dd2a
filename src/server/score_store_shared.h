#pragma once

#include <cstdint>
#include <string>

#include "server/score_store.h"

// What both stores' moderation and post checks share.
namespace zel::store {

// Throws ScorePostRefused when the standing says the post may not go in.
void refuseBarred(const PlayerStanding& standing);
// A name as the log writes it: in double quotes, made safe for one line.
std::string quoted(const std::string& name);
// A run as the log describes it: player 1a2b3c4d "Ann", Classic, score 4810.
std::string runDetail(const std::string& player, const std::string& name, int mode,
                      std::int64_t score);

}  // namespace zel::store
