#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_entity.h"
#include "engine/http.h"
#include "engine/picture.h"

namespace zel {

// The cross-promotion overlay: once per launch, on the first menu visit, it
// fetches a promotion slot's picture and then the promoted app's store
// identifier from the promotion server, zooms the picture in over the
// dimmed menu and, 30 steps later, stops everything else until a touch:
// near the close mark it goes away, anywhere else it opens the store page.
// Whatever goes wrong, it ends or never shows, and the menu goes on.
class o_HOUSE_APP : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_HOUSE_APP, GameEntity);
  // `tried`: the slots that the overlays before this one in the same launch
  // found offering the game itself, one bit each; this one draws another.
  explicit o_HOUSE_APP(int tried = 0) : tried_slots(tried) {}
  const char* type() const override { return "o_HOUSE_APP"; }
  ~o_HOUSE_APP() override;

  static constexpr int kSlots = 12;
  static constexpr int kOpeningSteps = 30;
  static constexpr int kZoomSteps = 15;
  static constexpr double kMargin = 100;     // free canvas on every side of the picture
  static constexpr double kCloseReach = 50;  // half the close mark's square
  // Bodies taken from the server, at most.
  static constexpr std::size_t kMaxPictureBytes = 4u << 20;
  static constexpr std::size_t kMaxIdentifierBytes = 4u << 10;
  // An identifier must be longer than this.
  static constexpr std::size_t kMinIdentifier = 10;

  void onCreate() override;
  void onAsync(const AsyncAnswer& answer) override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void onDestroy() override;
  void fields(FieldVisitor& out) const override;

  // The fields of the overlay.
  std::vector<std::string> images;
  std::vector<std::string> appids;
  int current_check = 0;
  int promo_image = 0;                           // handle of the pending picture request
  std::shared_ptr<const Picture> promo_picture;  // the accepted picture
  int promo_image_loaded = 0;
  int promo_url_request = 0;  // handle of the pending identifier request
  std::string promo_url;      // the accepted identifier
  int promo_url_loaded = 0;
  int count = 1;
  int loaded = 0;
  int displayed = 0;
  int delay = kOpeningSteps;
  int deactivated_all = 0;
  double sprw = 0;
  double sprh = 0;
  double scale = 1;
  double xpos = 0;
  double ypos = 0;
  double sc = 1;
  // The slots drawn so far in this launch, this one's included, one bit
  // each: a slot offering the game itself is not drawn again, so a server
  // that offers nothing else sees each slot once and the overlay then ends.
  int tried_slots = 0;

  // The zoom progress for a number of opening steps left: 1/15 at 29,
  // growing by 1/15 a step, 1 from 15 on.
  static double zoomProgress(int delayLeft);
  // The close mark's centre: the fitted picture's top-right corner.
  double closeX() const { return xpos + sprw * scale; }
  double closeY() const { return ypos; }

 private:
  void requestPicture();
  void requestIdentifier();
  void end();
  std::string slotName(std::string_view kind) const;
  void line(const std::string& text) const { log().line(text); }

  bool ended_ = false;  // "destroyed" is said once, whichever way it ends
};

// The slot's file names: "_house_", "i" on iOS or "a" elsewhere, "YRT", the
// slot number and the extension (".png" pictures, ".php" identifiers).
std::string houseSlotFile(OsType os, int slot, std::string_view extension);

// Whether an identifier (already trimmed) is in its store's own form: on
// iOS "id" and digits; elsewhere a package name, two or more parts joined by
// dots, each a letter followed by letters, digits and underscores.
bool storeIdentifier(OsType os, std::string_view id);

// The game's own store identifier and the store page prefix of the device's system.
const std::string& ownStoreId(const Game& game);
const std::string& storePagePrefix(const Game& game);

// Creates the overlay (the menu's first visit of a launch).
void create_HOUSE_APP(Game& game);

}  // namespace zel
