#pragma once

#include "core/rate_prompt_state.h"

namespace zel {

// The rate-prompt state, alive for the whole program. The player data file
// holds rate_enabled and rate_count, so it is created before the load. The
// menu's NUXo_rate_checker counts the visits and asks; the answer comes here
// (onAsync, in rate.cpp), and only the answer to the question last asked
// (msg) counts.
class NUXo_rate_init : public RatePromptState {
 public:
  ZEL_ENTITY_TYPE(NUXo_rate_init, RatePromptState);
  const char* type() const override { return "NUXo_rate_init"; }
  void onCreate() override {
    persistent = true;
    rate_enabled = 1;
    rate_count = 0;
    dialog_started = 0;
    msg = -1;
  }
  void onAsync(const AsyncAnswer& answer) override;
  void fields(FieldVisitor& out) const override {
    out.field("rate_enabled", rate_enabled);
    out.field("rate_count", rate_count);
    out.field("dialog_started", dialog_started);
    if (msg < 0)
      out.none("msg");
    else
      out.field("msg", msg);
  }

  int dialog_started = 0;
  int msg = -1;  // handle of the last question; -1 is none
};

}  // namespace zel
