#pragma once

#include <string_view>

#include "core/game_entity.h"

namespace zel {

// The paint splash of a slashed ball. The ball sets mySize, myValue and
// myColor right after creating it and invokes burst() once; four unpaused
// steps later the splash hands over to its stain and removes itself.
class o_splash_egg : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_splash_egg, GameEntity);
  static constexpr const char* kBurst = "burst";
  static constexpr int kDrops = 8;

  const char* type() const override { return "o_splash_egg"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void onUser(std::string_view name) override;
  void fields(FieldVisitor& out) const override;
  // It grows with the time left.
  void motion(Motion& m) override {
    GameEntity::motion(m);
    m.value(delay);
  }

  // Throws the paint drops out of the splash, one depth behind it.
  void burst();

  double mySize = 1;
  long long myValue = 100;
  Color myColor = kWhite;
  double rotation = 0;  // drawing angle, degrees
  double delay = 0.1;   // seconds until the stain takes over
};

// The stain a splash leaves: it fades out over about 100 unpaused steps and
// shows the points the ball scored.
class o_splash_decoy : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_splash_decoy, GameEntity);
  const char* type() const override { return "o_splash_decoy"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  double mySize = 1;
  long long myValue = 100;
  Color myColor = kWhite;
  double rotation = 0;
  double alpha = 1;
};

// One paint drop thrown by a splash. Its picture, scale, angle, tint and
// alpha are the entity's own; it keeps flying while the game is paused.
class o_drop : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_drop, GameEntity);
  const char* type() const override { return "o_drop"; }
  void onCreate() override;
  void onStep() override;
  void fields(FieldVisitor& out) const override;

  double vx = 0;
  double vy = 0;
};

}  // namespace zel
