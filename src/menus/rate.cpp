#include "menus/rate.h"

#include "core/player_data.h"
#include "menus/NUXo_rate_init.h"
#include "menus/links.h"
#include "engine/question.h"

namespace zel {

void NUXo_rate_checker::onCreate() {
  NUXo_rate_init* rate = world().first<NUXo_rate_init>();
  if (!rate || rate->rate_enabled != 1) return;
  ++rate->rate_count;
  NUX_save_data(game());
  if (rate->rate_count < kRateEvery) return;
  rate->dialog_started = 1;
  // The answer goes to the rate state, which outlives this menu.
  QuestionService* question = world().services().question;
  rate->msg = question ? question->ask(*rate, kRateQuestion, kRateYes, kRateNo) : -1;
}

void NUXo_rate_init::onAsync(const AsyncAnswer& answer) {
  if (answer.kind != "question") return;
  if (dialog_started == 0) return;
  dialog_started = 0;
  if (answer.request != msg) return;  // an older question's answer
  if (answer.status != 1) {
    rate_count = 0;
    NUX_save_data(game());
    return;
  }
  rate_enabled = 0;
  rate_count = 0;
  // Saved first: the store may push the game out of memory.
  NUX_save_data(game());
  NUX_open_url(game(), state().rate_page);
}

void NUX_rate_button_pressed(Game& game) {
  if (auto* rate = game.world.first<NUXo_rate_init>()) {
    rate->rate_enabled = 0;
    rate->rate_count = 0;
  }
  NUX_save_data(game);
  NUX_open_url(game, game.state.rate_page);
}

}  // namespace zel
