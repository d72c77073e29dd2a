/*
 * Draws and runs a panel where the player edits a name and a score server address and switches the
 * posting of runs on or off. Presses, keys and text events work on editing_, typed_ and note_; an
 * accepted change goes through commit, which updates game().online, saves it and calls
 * followOnlineChoice. Drawing, press tests and dumpFields all take their boxes from layout(), so
 * what is drawn is what can be pressed. Closing takes two steps: closing_ is set first, then
 * onStep destroys the panel once the touch is lifted.
 */
#include "menus/online_panel.h"

#include <algorithm>

#include "core/colours.h"
#include "core/player_identity.h"
#include "menus/leaderboard_view.h"
#include "engine/text_entry.h"

namespace zel {

namespace {

constexpr double kMargin = 24;
constexpr double kMaxWidth = 680;
constexpr double kHeight = 700;
constexpr double kPad = 30;
constexpr double kFieldHeight = 64;
constexpr double kToggleWidth = 120;
constexpr double kToggleHeight = 56;
// A typed line steps once every half second on and off.
constexpr std::uint64_t kCaretSteps = 15;

TextStyle labelStyle() {
  TextStyle t;
  t.font = Font::font3;
  t.valign = VAlign::middle;
  t.alpha = 0.75;
  return t;
}

TextStyle valueStyle(double scale) {
  TextStyle t;
  t.font = Font::font1;
  t.valign = VAlign::middle;
  t.xscale = t.yscale = scale;
  return t;
}

// The end of a text that fits `width`, with "…" for the part left out: an
// address is told apart by its end as much as by its start.
std::string tailThatFits(Canvas& canvas, const std::string& text, const TextStyle& style,
                         double width) {
  // The measured width is multiplied by xscale here, so `style` must carry the same scale the text
  // is later drawn with.
  auto fits = [&](std::string_view t) {
    return canvas.measureText(t, style).width * style.xscale <= width;
  };
  if (fits(text)) return text;
  std::string_view rest = text;
  while (!rest.empty()) {
    // Takes off one whole UTF-8 character per round: continuation bytes have 10 as their top bits,
    // so a two-byte "é" goes in one piece and the rest does not begin inside a character.
    std::size_t n = 1;
    while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
    rest.remove_prefix(n);
    const std::string shown = "…" + std::string(rest);
    if (fits(shown)) return shown;
  }
  // Reached only when not even the lone "…" fits, so the result can be wider than `width`.
  return "…";
}

void drawField(Canvas& canvas, const o_online_panel::Box& b, bool active, bool editable) {
  canvas.drawRect(b.left, b.top, b.right, b.bottom, kBlack, active ? 0.55 : 0.35, false);
  if (editable) canvas.drawRect(b.left, b.top, b.right, b.bottom, kWhite, active ? 1 : 0.6, true);
}

void drawToggle(Canvas& canvas, const o_online_panel::Box& b, bool on) {
  // The track is two end circles joined by a rectangle. For a box 120 by 56, r is 28, the circles
  // centre 28 and 92 from the left, and the knob's radius of 22 leaves a rim of 6.
  const double r = (b.bottom - b.top) / 2;
  const double cy = b.top + r;
  const Color track = on ? Color{70, 200, 110} : Color{90, 90, 90};
  canvas.drawCircle(b.left + r, cy, r, track, 0.95);
  canvas.drawCircle(b.right - r, cy, r, track, 0.95);
  canvas.drawRect(b.left + r, b.top, b.right - r, b.bottom, track, 0.95, false);
  canvas.drawCircle(on ? b.right - r : b.left + r, cy, r - 6, kWhite, 1);
  TextStyle t = labelStyle();
  t.alpha = 1;
  t.halign = HAlign::center;
  t.xscale = t.yscale = 0.8;
  // The word stands at the end of the track that the knob leaves free.
  canvas.drawText(on ? b.left + r + 4 : b.right - r - 4, cy, on ? "ON" : "OFF", t);
}

}  // namespace

bool o_online_panel::serverFixed() const {
  return !device().fixedScoreServer.empty();
}

o_online_panel::Layout o_online_panel::layout() const {
  const ViewRect v = world().view();
  const double width = std::min(v.w - 2 * kMargin, kMaxWidth);
  const double cx = v.x + v.w / 2;
  // Centred in the view, but not nearer its top than the margin. A view of 768 by 1280 at the
  // origin gives a width of min(720, 680) = 680 and a top of max(24, 290) = 290; a view lower than
  // 748 pins the top at 24 and lets the bottom overrun.
  const double top = std::max(v.y + kMargin, v.y + v.h / 2 - kHeight / 2);
  Layout l;
  l.panel = {cx - width / 2, top, cx + width / 2, top + kHeight};
  const double left = l.panel.left + kPad, right = l.panel.right - kPad;
  l.titleY = top + 60;
  l.nameLabelY = top + 130;
  l.name = {left, top + 152, right, top + 152 + kFieldHeight};
  l.postY = top + 290;
  l.toggle = {right - kToggleWidth, l.postY - kToggleHeight / 2, right,
              l.postY + kToggleHeight / 2};
  l.idY = top + 370;
  l.serverLabelY = top + 440;
  l.server = {left, top + 462, right, top + 462 + kFieldHeight};
  l.noteY = top + 590;
  l.footY = top + 655;
  return l;
}

void o_online_panel::onCreate() {
  depth = kDepth;
  // Kept so that onDestroy can tell whether the effective address changed while the panel was
  // open.
  serverAtOpen_ = game().scoreServer();
}

o_online_panel::~o_online_panel() {
  endEntry();
}

void o_online_panel::endEntry() {
  // Several paths end the entry (finish, cancel, onDestroy, the destructor). The flag is cleared
  // on the first, so later calls do nothing and cannot end an entry this panel does not hold.
  if (!typingOwned_) return;
  typingOwned_ = false;
  if (TextEntry* entry = world().services().textEntry) entry->end();
}

void o_online_panel::startEditing(Field f) {
  editing_ = f;
  // Starts from the stored choice, not the text shown in the field, so a default name or the word
  // "none" does not become typed text.
  typed_ = f == Field::name ? game().online.name : game().online.server;
  note_.clear();
  TextEntry* entry = world().services().textEntry;
  // Without a platform entry the field still counts as being edited and takes its text through
  // onText; typingOwned_ stays false, so there is nothing to end.
  if (!entry) return;
  const Layout l = layout();
  const Box& b = f == Field::name ? l.name : l.server;
  TextEntry::Field field;
  field.text = typed_;
  field.maxChars = f == Field::name ? kMaxNameChars : kMaxServerChars;
  field.label = f == Field::name ? "Player name" : "Score server address";
  field.left = b.left;
  field.top = b.top;
  field.right = b.right;
  field.bottom = b.bottom;
  entry->begin(std::move(field));
  typingOwned_ = true;
}

bool o_online_panel::finishEditing(bool stay) {
  const Field f = editing_;
  if (f == Field::none) return true;
  // Empty text skips the validators, because clearing a field is a choice of its own.
  const bool ok =
      typed_.empty() || (f == Field::name ? validPlayerName(typed_) : validServerAddress(typed_));
  if (!ok) {
    note_ = f == Field::name ? kNameRefused : kServerRefused;
    // Staying leaves editing_, typed_ and the platform's entry as they were, so typing goes on;
    // otherwise the typed text is given up and game().online is untouched.
    if (stay) return false;
    editing_ = Field::none;
    endEntry();
    return false;
  }
  editing_ = Field::none;
  endEntry();
  // Must come before commit, which may set a note about a failed save that has to remain visible.
  note_.clear();
  OnlineChoice next = game().online;
  if (f == Field::name) {
    next.name = typed_;  // empty: the default name
  } else {
    next.server = typed_;
    if (typed_.empty() && !serverFixed()) next.posting = false;  // nowhere to post to
  }
  // An unchanged text causes no write and does not disturb the poster.
  if (next != game().online) commit(next);
  return true;
}

void o_online_panel::cancelEditing() {
  editing_ = Field::none;
  note_.clear();
  endEntry();
}

void o_online_panel::togglePosting() {
  OnlineChoice next = game().online;
  // Only switching on needs an address; switching off goes through without one.
  if (!next.posting && game().scoreServer().empty()) {
    note_ = kServerFirst;
    return;
  }
  next.posting = !next.posting;
  commit(next);
}

void o_online_panel::commit(const OnlineChoice& next) {
  // The choice takes effect in memory before the save is tried, and the poster follows it below
  // even when the save fails.
  game().online = next;
  const Storage* storage = world().services().storage;
  const bool saved = storage && !storage->isNowhere() && saveOnlineChoice(*storage, next);
  if (!saved) {
    note_ = kNotSaved;
    log().line("online: cannot save online.json");
  }
  if (game().startup.followOnlineChoice) game().startup.followOnlineChoice(game());
}

void o_online_panel::onGlobalPress() {
  if (closing_) return;
  const double px = world().touchX(), py = world().touchY();
  const Layout l = layout();
  // Both fields are tested before finishEditing runs. A press on the field already being edited
  // returns early, so it neither commits the text nor restarts the entry.
  const bool onName = l.name.contains(px, py);
  const bool onServer = !serverFixed() && l.server.contains(px, py);
  if ((onName && editing_ == Field::name) || (onServer && editing_ == Field::server)) return;
  // A press anywhere else keeps what was typed, as Enter would.
  finishEditing(false);
  if (onName) return startEditing(Field::name);
  if (onServer) return startEditing(Field::server);
  // The typed text was settled above, so typing a first address and then pressing the switch
  // works: the address is already committed when togglePosting looks for it.
  if (l.toggle.contains(px, py)) return togglePosting();
  if (!l.panel.contains(px, py)) closing_ = true;
}

void o_online_panel::onKey(Key k) {
  if (k != Key::Back || closing_) return;
  // While a field is edited, Back only drops the typed text; it takes a second Back to close the
  // panel.
  if (editing_ != Field::none) return cancelEditing();
  closing_ = true;
}

void o_online_panel::onText(const InputEvent& e) {
  if (editing_ == Field::none || closing_) return;
  switch (e.edit) {
    case TextEdit::insert:
      // The limit depends on the field: 20 characters for the name, kMaxServerChars for the
      // address.
      appendTyped(typed_, e.text, editing_ == Field::name ? kMaxNameChars : kMaxServerChars);
      note_.clear();
      break;
    case TextEdit::erase:
      eraseLast(typed_);
      note_.clear();
      break;
    case TextEdit::submit:
      // A refused text stays in the field with a note, unlike after a press elsewhere.
      finishEditing(true);
      break;
    case TextEdit::cancel:
      cancelEditing();
      break;
  }
}

void o_online_panel::onStep() {
  // As the leaderboards: the closing press never reaches what is below.
  if (closing_ && !world().touchHeld()) destroy();
}

void o_online_panel::onDestroy() {
  endEntry();
  // Compares the end result with the address at opening, so changing it and then changing it back
  // does not refresh the leaderboards.
  if (game().scoreServer() == serverAtOpen_) return;
  if (o_leaderboard_view* view = world().first<o_leaderboard_view>()) view->refreshOnline();
}

std::string o_online_panel::shownName() const {
  return game().playerName();
}

void o_online_panel::dumpFields(nlohmann::json& out) const {
  // null stands for no field being edited. "typed" can still hold the last text after editing
  // ends, so read it together with this value.
  out["editing"] = editing_ == Field::name     ? nlohmann::json("name")
                   : editing_ == Field::server ? nlohmann::json("server")
                                               : nlohmann::json(nullptr);
  out["typed"] = typed_;
  out["note"] = note_;
  out["posting"] = game().online.posting;
  out["name"] = shownName();
  out["server"] = game().scoreServer();
  out["server_fixed"] = serverFixed();
  out["closing"] = closing_;
  // Where to press, for scripts: [left, top, right, bottom].
  const Layout l = layout();
  auto box = [](const Box& b) { return nlohmann::json::array({b.left, b.top, b.right, b.bottom}); };
  out["boxes"] = {{"name", box(l.name)}, {"toggle", box(l.toggle)}, {"server", box(l.server)}};
}

void o_online_panel::onDraw(Canvas& canvas) {
  if (closing_) return;
  const ViewRect v = world().view();
  canvas.drawRect(v.x, v.y, v.x + v.w, v.y + v.h, kBlack, 0.5, false);
  const Layout l = layout();
  const Box& p = l.panel;
  const Color panel = NUX_darken_color(get_background_col(world()), 0.65);
  canvas.drawRect(p.left, p.top, p.right, p.bottom, panel, 0.97, false);
  canvas.drawRect(p.left, p.top, p.right, p.bottom, kWhite, 0.8, true);

  TextStyle title = valueStyle(0.9);
  title.halign = HAlign::center;
  drawTextShadowed(canvas, (p.left + p.right) / 2, l.titleY, kTitle, title);

  const double left = p.left + kPad, right = p.right - kPad;
  // Leaves 16 units at either side of the text. A 680 wide panel has fields of 620, so 588 for the
  // value, and 576 while typing, which keeps room for the caret.
  const double inner = right - left - 32;
  // Steps 0 to 14 show the caret, 15 to 29 hide it, and so on.
  const bool caretOn = (world().stepCount() / kCaretSteps) % 2 == 0;
  auto drawValue = [&](const Box& b, Field f, const std::string& value, bool placeholder) {
    const bool typing = editing_ == f;
    TextStyle t = valueStyle(f == Field::name ? 0.6 : 0.45);
    if (placeholder && !typing) t.alpha = 0.5;
    const std::string shown =
        tailThatFits(canvas, typing ? typed_ : value, t, inner - (typing ? 12 : 0));
    const double y = (b.top + b.bottom) / 2;
    canvas.drawText(b.left + 16, y, shown, t);
    if (typing && caretOn) {
      const double x = b.left + 18 + canvas.measureText(shown, t).width * t.xscale;
      canvas.drawLine(x, b.top + 14, x, b.bottom - 14, 3, kWhite, 1);
    }
  };

  canvas.drawText(left, l.nameLabelY, "NAME", labelStyle());
  drawField(canvas, l.name, editing_ == Field::name, true);
  drawValue(l.name, Field::name, shownName(), game().online.name.empty());

  canvas.drawText(left, l.postY, "POST MY RUNS", labelStyle());
  drawToggle(canvas, l.toggle, game().online.posting);

  canvas.drawText(left, l.idY, "PLAYER ID", labelStyle());
  TextStyle id = valueStyle(0.5);
  id.halign = HAlign::right;
  const std::string token = game().playerToken;
  canvas.drawText(right, l.idY, token.empty() ? "-" : publicPlayerId(token), id);

  const bool fixed = serverFixed();
  canvas.drawText(left, l.serverLabelY, fixed ? "SERVER (THIS PAGE'S)" : "SERVER", labelStyle());
  drawField(canvas, l.server, editing_ == Field::server, !fixed);
  const std::string& server = game().scoreServer();
  drawValue(l.server, Field::server, server.empty() ? "none" : server, server.empty());

  // A message left by an action comes first, then the hint for the edited field, then the posting
  // state.
  const char* note = !note_.empty()              ? note_.c_str()
                     : editing_ == Field::name   ? kTypingName
                     : editing_ == Field::server ? kTypingServer
                     : game().postsRuns()        ? kPostingOn
                                                 : kPostingOff;
  TextStyle n = labelStyle();
  n.halign = HAlign::center;
  n.alpha = 0.9;
  const double cx = (p.left + p.right) / 2;
  // Shrinks a long note to the panel's inner width and does not enlarge a short one: at 620
  // available, a note 775 wide gets 0.8. The inner max keeps an empty measurement from dividing by
  // zero.
  const double noteScale =
      std::min(1.0, (right - left) / std::max(1.0, canvas.measureText(note, n).width));
  n.xscale = n.yscale = noteScale;
  canvas.drawText(cx, l.noteY, note, n);
  TextStyle foot = labelStyle();
  foot.halign = HAlign::center;
  foot.xscale = foot.yscale = 0.85;
  canvas.drawText(cx, l.footY, kFoot, foot);
}

void o_button_online::onCreate() {
  // The common creation runs first, so the icon and depth set here are the ones that last.
  o_button_common::onCreate();
  setIcon("s_icon_online", 0.9);
  depth = kDepth;
}

void o_button_online::pressed() {
  // A closing panel still exists until the touch is lifted, so this cannot put a second one beside
  // it.
  if (!world().exists<o_online_panel>()) world().create<o_online_panel>(0, 0);
}

}  // namespace zel
