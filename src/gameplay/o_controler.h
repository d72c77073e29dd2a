#pragma once

#include <vector>

#include "core/game_entity.h"

namespace zel {

// Runs one run on the game screen: the finger's trail and the slashing along
// it, combos, waves, levels, the end of the run, the heads-up display and the
// Back key. Placed on the game screen; a new one starts every run.
class o_controler : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_controler, GameEntity);
  const char* type() const override { return "o_controler"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void onKey(Key k) override;
  void fields(FieldVisitor& out) const override;
  void motion(Motion& m) override {
    GameEntity::motion(m);
    m.value(score_scale);
    m.value(star_scale);
  }

  std::vector<double> touchTail;  // x, y pairs, oldest first; at most 25 points
  double ballDelay = 0;
  double levelDelay = 1;
  int gameLevel = 1;
  int ileKulek = 0;
  int ileBomb = 0;
  int comboCount = 0;
  double comboDelay = 0;
  double score_scale = 1;
  double star_scale = 1;

  // Drops the swipe in progress when the game pauses for the background: the
  // finger may be lifted, or put down elsewhere, while the game is away, so
  // the old points must not join the next touch, and a touch still held when
  // the run resumes starts no trail until it is lifted and pressed again.
  void dropTrail();

 private:
  void decayPulses();
  void updateTrail();
  void settleCombo();
  void slashAlongTrail();
  void throwWave();
  void endOfRun();
  void drawHud(Canvas& canvas);
  void drawTrail(Canvas& canvas);

  bool waitForPress_ = false;  // set by dropTrail until the next press
  PointShortlist near_;        // slashAlongTrail's shortlist, read only within one call
};

}  // namespace zel
