#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "achievements/AS_record.h"
#include "core/game_entity.h"

namespace zel {

// The achievement controller: one entity, alive for the whole program on
// every screen. Its creation loads the goals from the file (or makes the
// catalogue) and puts the easiest ones in play until five are; every 30 steps
// it marks reached goals, and it saves at the latest 1800 steps after the
// last save. Both timers run on every screen, also while a run is paused.
// It draws the panel of the achievement list while `draw_back` is 1.
// Developer keys: M a test notification, A the list, space a debug dump.
class AS_controler : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(AS_controler, GameEntity);
  const char* type() const override { return "AS_controler"; }
  void onCreate() override;
  // Phase 2: the completion check and the automatic save.
  void onTimer(int k) override;
  void onKey(Key k) override;
  // Phase 4: brings star_scale back to 1.
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  // The list's bars and buttons belonged to the screen that was left.
  void onScreenStart() override;
  void fields(FieldVisitor& out) const override;
  // The star total's pulse.
  void motion(Motion& m) override {
    GameEntity::motion(m);
    m.value(star_scale);
  }

  Color back_color = kWhite;  // the list panel's colour
  int draw_back = 0;          // 1 while the list panel is shown
  int update_rate = 30;       // steps between completion checks
  double star_scale = 1;      // pulse of the star total on the panel

  // Actions a record's `script` can name, run on the record when it is
  // found completed. The catalogue names none.
  std::map<std::string, std::function<void(Game&, AS_record&)>> scripts;

  // The step in which the list was last closed: the touch that closed it
  // must not go on to the buttons under the close button.
  std::uint64_t closed_at_step = 0;

  static constexpr int kCheckTimer = 0;
  static constexpr int kSaveTimer = 1;
  static constexpr int kSaveSteps = 1800;
  static constexpr int kActiveGoals = 5;

  // The panel and its star total.
  static constexpr double kPanelTop = 140;
  static constexpr double kPanelBottom = 960;
  static constexpr double kStarsY = 860;
  static constexpr double kStarsShiftX = -180;  // left of the canvas centre
};

}  // namespace zel
