/*
 * Fetches a promotion picture and then the store identifier belonging to it, and shows the picture
 * only when both have arrived. Creation draws a slot and sends the first request; onAsync moves
 * from picture to identifier and handles retries, while onStep fits, zooms and finally makes the
 * overlay modal. The step countdown in delay is shared with onDraw, which derives the same zoom
 * from it. A touch after the zoom either dismisses the overlay or opens the store page, and both
 * ways finish through end().
 */
#include "menus/o_HOUSE_APP.h"

#include <algorithm>
#include <cmath>

#include "core/debug_log.h"
#include "core/depths.h"
#include "menus/links.h"

namespace zel {

namespace {

// Plain ASCII ranges, so the result does not depend on the locale.
bool letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

// The result is a view into the caller's text, so it must be copied to outlive it.
std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// Slot 2 with ".png" gives "_house_iYRT2.png" on iOS and "_house_aYRT2.png" on every other system.
std::string houseSlotFile(OsType os, int slot, std::string_view extension) {
  return std::string("_house_") + (os == OsType::ios ? "i" : "a") + "YRT" + std::to_string(slot) +
         std::string(extension);
}

// On iOS the form is "id" and at least one digit, such as "id123". Elsewhere it is two or more
// dot-separated parts, each starting with a letter: "com.example" passes, while "example" and
// "com.2x" do not.
bool storeIdentifier(OsType os, std::string_view id) {
  if (os == OsType::ios) {
    if (id.size() < 3 || !id.starts_with("id")) return false;
    return std::all_of(id.begin() + 2, id.end(), digit);
  }
  int parts = 0;
  std::size_t start = 0;
  // The bound includes id.size() so that a trailing dot yields an empty last part and is refused:
  // "com." comes round again with start 4. Without a trailing dot, start ends at size + 1 and the
  // loop stops.
  while (start <= id.size()) {
    const std::size_t dot = std::min(id.find('.', start), id.size());
    const std::string_view part = id.substr(start, dot - start);
    if (part.empty() || !letter(part.front())) return false;
    for (char c : part)
      if (!letter(c) && !digit(c) && c != '_') return false;
    ++parts;
    start = dot + 1;
  }
  return parts >= 2;
}

const std::string& ownStoreId(const Game& game) {
  const OsType os = game.world.services().device->os;
  return os == OsType::ios ? game.settings.store_id_ios : game.settings.store_id;
}

// NUX_open_url accepts a store address only if it begins with one of these prefixes and is longer
// than it, so the address must be built from the same settings.
const std::string& storePagePrefix(const Game& game) {
  switch (game.world.services().device->os) {
    case OsType::ios:
      return game.settings.store_prefix_ios;
    case OsType::android:
      return game.settings.store_prefix_android;
    default:
      return game.settings.store_prefix_desktop;
  }
}

void create_HOUSE_APP(Game& game) {
  game.world.create<o_HOUSE_APP>(0, 0);
}

// Stays at 1 for the last kZoomSteps steps and rises linearly before them: 0 with 2 * kZoomSteps
// left, 0.5 with 1.5 * kZoomSteps left.
double o_HOUSE_APP::zoomProgress(int delayLeft) {
  return 1.0 - std::max(delayLeft - kZoomSteps, 0) / static_cast<double>(kZoomSteps);
}

void o_HOUSE_APP::onCreate() {
  line("HOUSE APP object created");
  // 1.
  const OsType os = device().os;
  for (int n = 0; n < kSlots; ++n) {
    images.push_back(houseSlotFile(os, n, ".png"));
    appids.push_back(houseSlotFile(os, n, ".php"));
  }
  // 2. The first overlay of a launch draws from all slots, each later one
  // from those not drawn yet; one draw either way.
  int untried = 0;
  for (int n = 0; n < kSlots; ++n) untried += ((tried_slots >> n) & 1) ? 0 : 1;
  // pick counts only slots whose bit is clear, because the && below skips the decrement for drawn
  // ones. With only slot 0 drawn, a pick of 0 selects slot 1 and a pick of 1 selects slot 2. At
  // least one bit must be clear, which onAsync checks before it creates a successor.
  int pick = rng().irandom_range(0, untried - 1);
  for (current_check = 0; current_check < kSlots; ++current_check)
    if (!((tried_slots >> current_check) & 1) && pick-- == 0) break;
  tried_slots |= 1 << current_check;
  line("ad drawn" + std::to_string(current_check));
  // 3.
  requestPicture();
  line("House image " + std::to_string(current_check) + " requested");
  // One retry for the picture: the first unusable answer brings count to 0 and asks again, the
  // second brings it to -1 and ends the overlay.
  count = 1;
  delay = kOpeningSteps;
  // 4.
  depth = depth::kPromotion;
}

o_HOUSE_APP::~o_HOUSE_APP() {
  // The end of the menu screen ends the overlay without onDestroy.
  if (!ended_) line("HOUSE APP object destroyed");
}

void o_HOUSE_APP::onDestroy() {
  // Makes onAsync ignore later answers and keeps the destructor from logging the end a second
  // time.
  ended_ = true;
  promo_picture.reset();
  line("HOUSE APP object destroyed");
}

void o_HOUSE_APP::end() {
  // Whatever it stopped comes back with it.
  if (deactivated_all) world().resumeAll();
  destroy();
}

void o_HOUSE_APP::requestPicture() {
  HttpService* http = world().services().http;
  HttpRequest r;
  r.url = game().settings.promo_base + images[static_cast<std::size_t>(current_check)];
  r.kind = HttpBody::picture;
  r.maxBody = kMaxPictureBytes;
  // Remembering the request number lets onAsync tell this answer from those of earlier requests; 0
  // means that nothing was sent.
  promo_image = http ? http->request(*this, std::move(r)) : 0;
}

void o_HOUSE_APP::requestIdentifier() {
  HttpService* http = world().services().http;
  HttpRequest r;
  r.method = "POST";
  r.url = game().settings.promo_base + appids[static_cast<std::size_t>(current_check)];
  r.kind = HttpBody::text;
  r.maxBody = kMaxIdentifierBytes;
  promo_url_request = http ? http->request(*this, std::move(r)) : 0;
  line("App id " + std::to_string(current_check) + " requested");
}

// promo_image_loaded decides which of the two phases an answer belongs to. In both, an answer with
// another request number or a negative status changes nothing, while a completed but unusable one
// costs a retry.
void o_HOUSE_APP::onAsync(const AsyncAnswer& a) {
  if (a.kind != kHttpAnswerKind || ended_) return;
  if (!promo_image_loaded) {
    // 2. Picture answers.
    line(std::to_string(promo_image));
    // A failed transfer is not acted on: the overlay stays hidden.
    if (a.request != promo_image || a.status < 0) return;
    const Picture* p = a.picture.get();
    if (p && p->width > 1 && p->height > 0) {
      promo_image_loaded = 1;
      promo_picture = a.picture;
      line("HOUSE APP image loaded");
      requestIdentifier();
      // The identifier gets its own allowance: three retries after the first request, so the
      // fourth unusable answer ends the overlay.
      count = 3;
      return;
    }
    if (--count < 0) return end();
    line("Loading image " + std::to_string(current_check) + " failed, retry " +
         std::to_string(count));
    requestPicture();
    return;
  }
  // 3. Identifier answers.
  if (promo_url_loaded || a.request != promo_url_request || a.status < 0) return;
  // Only an identifier in the store's own form may become part of an
  // address the game opens; anything else counts as no text at all.
  const std::string_view text = a.refused ? std::string_view() : trimmed(a.payload);
  const bool usable = text.size() > kMinIdentifier && storeIdentifier(device().os, text);
  if (usable) {
    line("HOUSE APP url loaded");
    // The promotion turned out to be for this very game. A successor takes over with the drawn
    // slots marked, so it cannot pick this one again, and once every bit is set none is created.
    // With three slots the full mask would be 7.
    if (text == ownStoreId(game())) {
      line("The same app recreate");
      if (tried_slots != (1 << kSlots) - 1) world().create<o_HOUSE_APP>(0, 0, tried_slots);
      return end();
    }
    // Copied because text only views the answer's payload.
    promo_url = std::string(text);
    promo_url_loaded = 1;
    return;
  }
  if (--count < 0) return end();
  line("Loading app id " + std::to_string(current_check) + " failed, retry " +
       std::to_string(count));
  requestIdentifier();
}

void o_HOUSE_APP::onStep() {
  line(std::to_string(delay));
  // 1.
  if (promo_image_loaded && promo_url_loaded) loaded = 1;
  // 2. Fitted into the canvas with kMargin to spare, centred.
  if (loaded && !displayed && promo_picture) {
    displayed = 1;
    sprw = promo_picture->width;
    sprh = promo_picture->height;
    const double W = world().canvasWidth();
    const double H = world().canvasHeight();
    // The smaller ratio keeps the proportions and lets both sides fit: with 400 by 200 left inside
    // the margins, a 200 by 200 picture gets min(2, 1) = 1.
    scale = std::min((W - 2 * kMargin) / sprw, (H - 2 * kMargin) / sprh);
    xpos = (W - sprw * scale) / 2;
    ypos = (H - sprh * scale) / 2;
    // The countdown starts afresh here, so the zoom plays in full however long the answers took;
    // until displayed is set, onStep returns before counting.
    delay = kOpeningSteps;
    line("House ad ready displaying");
  }
  if (!displayed) return;
  // 3.
  if (delay > 0) --delay;
  // The zoom of the frames until the next step.
  sc = delay > 0 ? zoomProgress(delay) : 1;
  // 4. From here on only the overlay runs, until the touch.
  if (delay == 0 && !deactivated_all) {
    // Done once, in the step where the countdown reaches 0. Touches are read from that same step
    // on, so one during the zoom neither closes nor opens anything.
    world().suspendAllBut(*this);
    deactivated_all = 1;
  }
  // 5, 6.
  if (delay == 0 && world().touchPressed()) {
    // The reach is measured separately along each axis, so the close area is a square around the
    // mark, edges included.
    const bool onClose = std::abs(world().touchX() - closeX()) <= kCloseReach &&
                         std::abs(world().touchY() - closeY()) <= kCloseReach;
    if (onClose) {
      line("House add dismissed");
      return end();
    }
    line("House add clicked");
    world().resumeAll();
    // Cleared so that end() does not resume everything a second time.
    deactivated_all = 0;
    NUX_open_url(game(), storePagePrefix(game()) + promo_url);
    return end();
  }
}

void o_HOUSE_APP::onDraw(Canvas& canvas) {
  if (!displayed || !promo_picture) return;
  const GameState& s = state();
  const double p = zoomProgress(delay);
  canvas.drawRect(s.bLeftX, s.bUpY, s.bRightX, s.bDownY, kBlack, 0.8 * p, false);
  const double zoom = delay > 0 ? p : 1;
  if (delay > 0) line(numberText(zoom));
  // The offset keeps the growing picture centred: at zoom 0.5 it is moved in by a quarter of its
  // final width and height.
  canvas.drawPicture(*promo_picture, xpos + sprw * scale * (1 - zoom) / 2,
                     ypos + sprh * scale * (1 - zoom) / 2, scale * zoom, scale * zoom, kWhite, 1);
  if (delay == 0)
    canvas.drawSprite(picture("s_circle_cross"), 0, closeX(), closeY(), 1, 1, 0, kWhite, 1);
}

void o_HOUSE_APP::fields(FieldVisitor& out) const {
  out.field("current_check", current_check);
  out.field("promo_image", promo_image);
  out.field("promo_image_loaded", promo_image_loaded);
  // The same field name shows the request number until the identifier is accepted, and its text
  // from then on.
  if (promo_url_loaded)
    out.field("promo_url", promo_url);
  else
    out.field("promo_url", promo_url_request);
  out.field("promo_url_loaded", promo_url_loaded);
  out.field("count", count);
  out.field("loaded", loaded);
  out.field("displayed", displayed);
  out.field("delay", delay);
  out.field("deactivated_all", deactivated_all);
  out.field("sprw", sprw);
  out.field("sprh", sprh);
  out.field("scale", scale);
  out.field("xpos", xpos);
  out.field("ypos", ypos);
  out.field("sc", sc);
  out.field("tried_slots", tried_slots);
  out.field("images", images);
  out.field("appids", appids);
}

}  // namespace zel
