/*
 * Holds questions in a queue and shows one at a time as a box with two buttons. ask appends to
 * queue_, take feeds input to the question at its head, and answer removes that question and posts
 * the result to the world of its asker. layout is the one source of the geometry, so what draw
 * paints and what take hits agree as long as both get the same view. The touch state (held_,
 * armed_, tx_, ty_) belongs to the head of the queue and is what draw uses to light a pressed
 * button.
 */
#include "services/modal_question.h"

#include <algorithm>

#include "engine/world.h"

namespace zel {

namespace {

constexpr double kPanelWidth = 640;
constexpr double kPanelHeight = 380;
constexpr double kViewMargin = 24;  // the panel keeps this far from the view's sides
constexpr double kPad = 30;
constexpr double kButtonHeight = 100;
constexpr double kCorner = 24;
constexpr double kTextScale = 0.85;

constexpr Color kPanel{34, 36, 46};
constexpr Color kPanelEdge{210, 214, 228};
constexpr Color kNoButton{84, 88, 104};
constexpr Color kYesButton{46, 150, 92};

// A filled rectangle with rounded corners. Drawn opaque, so the overlapping
// parts do not show.
void fillRounded(Canvas& c, const BoxRect& r, double radius, Color color) {
  // A radius over half the shorter side would turn the two rectangles inside out.
  radius = std::min({radius, r.w / 2, r.h / 2});
  c.drawRect(r.x + radius, r.y, r.x + r.w - radius, r.y + r.h, color, 1, false);
  c.drawRect(r.x, r.y + radius, r.x + r.w, r.y + r.h - radius, color, 1, false);
  for (double cx : {r.x + radius, r.x + r.w - radius})
    for (double cy : {r.y + radius, r.y + r.h - radius}) c.drawCircle(cx, cy, radius, color, 1);
}

BoxRect grown(const BoxRect& r, double by) {
  return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

// Moves each channel a quarter of the way to 255, in whole numbers: 46 becomes 46 + 209 / 4 = 98.
Color lighter(Color c) {
  auto up = [](int v) { return v + (255 - v) / 4; };
  return {up(c.r), up(c.g), up(c.b)};
}

}  // namespace

int ModalQuestion::ask(const Entity& asker, const std::string& text, const std::string& yes,
                       const std::string& no) {
  dropEnded();
  const int handle = next_handle_++;
  queue_.push_back({handle, &asker.world(), asker.seq(), text, yes, no});
  return handle;
}

// Being const, this cannot remove ended questions, so it skips them. Between two calls of
// dropEnded the result may therefore not be the head of queue_.
const ModalQuestion::Question* ModalQuestion::front() const {
  for (const Question& q : queue_)
    if (q.world->find(q.asker)) return &q;
  return nullptr;
}

void ModalQuestion::dropEnded() {
  // Taken before the erase, since afterwards the head is already another question.
  const bool wasFront = !queue_.empty() && !queue_.front().world->find(queue_.front().asker);
  std::erase_if(queue_, [](const Question& q) { return !q.world->find(q.asker); });
  // A touch begun on a dropped box does not carry over to the next one.
  if (wasFront) armed_ = Button::none;
}

// In a 1280 by 720 view at the origin the panel is 640 by 380 at (320, 170). The buttons are (640
// - 90) / 2 = 275 wide at y 420, "no" at x 350 and "yes" at x 655, and the text area is 580 by 190
// at (350, 200). A smaller view shrinks the panel, but padding and button height stay fixed.
ModalQuestion::Layout ModalQuestion::layout(const ViewRect& v) {
  Layout l;
  const double w = std::min(kPanelWidth, v.w - 2 * kViewMargin);
  const double h = std::min(kPanelHeight, v.h - 2 * kViewMargin);
  l.panel = {v.x + (v.w - w) / 2, v.y + (v.h - h) / 2, w, h};
  const double buttonW = (w - 3 * kPad) / 2;
  const double buttonY = l.panel.y + h - kPad - kButtonHeight;
  l.no = {l.panel.x + kPad, buttonY, buttonW, kButtonHeight};
  l.yes = {l.panel.x + 2 * kPad + buttonW, buttonY, buttonW, kButtonHeight};
  l.text = {l.panel.x + kPad, l.panel.y + kPad, w - 2 * kPad, buttonY - kPad - (l.panel.y + kPad)};
  return l;
}

std::optional<ShownQuestion> ModalQuestion::shown(const ViewRect& view) const {
  const Question* q = front();
  if (!q) return std::nullopt;
  const Layout l = layout(view);
  return ShownQuestion{q->handle, q->text, l.yes, l.no};
}

bool ModalQuestion::take(const InputEvent& ev, const ViewRect& view) {
  // From here on the head of the queue has a living asker, so the question answered below is the
  // one on show.
  dropEnded();
  if (queue_.empty()) return false;
  const Layout l = layout(view);
  auto under = [&](double px, double py) {
    if (l.yes.contains(px, py)) return Button::yes;
    if (l.no.contains(px, py)) return Button::no;
    return Button::none;
  };
  switch (ev.kind) {
    case InputEvent::Kind::down:
      held_ = true;
      tx_ = ev.x;
      ty_ = ev.y;
      armed_ = under(tx_, ty_);
      return true;
    case InputEvent::Kind::move:
      // armed_ is left as it is, so a finger may slide off its button and back and still answer.
      tx_ = ev.x;
      ty_ = ev.y;
      return true;
    case InputEvent::Kind::up: {
      // Only a touch that began on a button and ends on it answers; a touch
      // held from before the box opened just ends here.
      const Button pressed = held_ && armed_ == under(tx_, ty_) ? armed_ : Button::none;
      held_ = false;
      armed_ = Button::none;
      if (pressed != Button::none) answer(pressed == Button::yes ? 1 : 0);
      return true;
    }
    case InputEvent::Kind::key:
      if (ev.key == Key::R) return false;  // the program's restart stays available
      // Other keys are swallowed without effect.
      if (ev.key == Key::Back) answer(0);
      return true;
    case InputEvent::Kind::text:
      return true;  // no field below takes typing while the box shows
    case InputEvent::Kind::background:
    case InputEvent::Kind::foreground:
    case InputEvent::Kind::resize:
      return false;  // what happens to the window still reaches the game
  }
  return true;
}

void ModalQuestion::answer(int status) {
  // The question leaves the queue before its answer is posted, and the moved copy keeps the handle
  // and asker alive until then. Status is 1 for yes and 0 for no.
  Question q = std::move(queue_.front());
  queue_.pop_front();
  held_ = false;
  armed_ = Button::none;
  if (Entity* asker = q.world->find(q.asker))
    q.world->postAnswer(*asker, AsyncAnswer{"question", q.handle, status, {}});
}

void ModalQuestion::draw(Canvas& c, const ViewRect& v) const {
  const Question* q = front();
  if (!q) return;
  const Layout l = layout(v);
  c.drawRect(v.x, v.y, v.x + v.w, v.y + v.h, kBlack, 0.6, false);
  // The edge is a box 3 units larger on each side, painted first; the panel then covers all but
  // its rim.
  fillRounded(c, grown(l.panel, 3), kCorner + 3, kPanelEdge);
  fillRounded(c, l.panel, kCorner, kPanel);

  TextStyle text;
  text.font = Font::font1;
  text.halign = HAlign::center;
  text.valign = VAlign::middle;
  // The wrap width is in unscaled units: 580 / 0.85 is about 682, which fills the area once
  // scaled.
  text.wrapWidth = l.text.w / kTextScale;
  text.xscale = text.yscale = kTextScale;
  // A long question is drawn smaller rather than spilling over the buttons.
  const TextSize size = c.measureText(q->text, text);
  // The measured height counts as unscaled: in a text area 190 high, a height of 200 is drawn at
  // 0.85, one of 380 at 190 / 380 = 0.5.
  if (size.height * kTextScale > l.text.h && size.height > 0)
    text.xscale = text.yscale = l.text.h / size.height;
  c.drawText(l.text.x + l.text.w / 2, l.text.y + l.text.h / 2, q->text, text);

  // If an ended question is still ahead of this one, the touch state is not about this box, so
  // nothing looks pressed.
  const bool down = q == &queue_.front() && held_;
  auto button = [&](const BoxRect& r, Button which, Color color, const std::string& label) {
    const bool pressed = down && armed_ == which && r.contains(tx_, ty_);
    fillRounded(c, r, kCorner, pressed ? lighter(color) : color);
    TextStyle s;
    s.font = Font::font1;
    s.halign = HAlign::center;
    s.valign = VAlign::middle;
    s.xscale = s.yscale = 0.75;
    const TextSize ls = c.measureText(label, s);
    // A long label shrinks to leave 10 units at each side: on a 275 wide button, a width of 400
    // gets the scale 255 / 400, about 0.64.
    if (ls.width * s.xscale > r.w - 20 && ls.width > 0) s.xscale = s.yscale = (r.w - 20) / ls.width;
    c.drawText(r.x + r.w / 2, r.y + r.h / 2, label, s);
  };
  button(l.no, Button::no, kNoButton, q->no);
  button(l.yes, Button::yes, kYesButton, q->yes);
}

}  // namespace zel
