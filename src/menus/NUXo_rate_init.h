#pragma once

#include "core/rate_prompt_state.h"

namespace zel {

// The rate-prompt state, alive for the whole program. The player data file
// holds rate_enabled and rate_count, so it is created before the load. The
// question and its answer come with the rate prompt (a later issue adds the
// answer handler and the menu's visit counter).
class NUXo_rate_init : public RatePromptState {
 public:
  const char* type() const override { return "NUXo_rate_init"; }
  void onCreate() override {
    persistent = true;
    rate_enabled = 1;
    rate_count = 0;
    dialog_started = 0;
    msg = -1;
  }
  void dumpFields(nlohmann::json& out) const override {
    out["rate_enabled"] = rate_enabled;
    out["rate_count"] = rate_count;
    out["dialog_started"] = dialog_started;
  }

  int dialog_started = 0;
  int msg = -1;  // handle of the last question; -1 is none
};

}  // namespace zel
