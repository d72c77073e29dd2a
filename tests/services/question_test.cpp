// The platform's yes/no box: handles, answers in a later step, the buttons,
// Back, the input it takes from the game, held answers and its drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/question.h"
#include "services/modal_question.h"
#include "engine/recording_canvas.h"
#include "engine/world.h"

namespace zel {
namespace {

// Writes what reaches it; a 200 x 200 box over the whole middle of the view.
class Listener : public Entity {
 public:
  ZEL_ENTITY_TYPE(Listener, Entity);
  const char* type() const override { return "listener"; }
  void onAsync(const AsyncAnswer& a) override {
    // An answer becomes "kind request status", so "question 1 0" is a no to handle 1; the tests
    // compare whole strings of this form.
    got.push_back(a.kind + " " + std::to_string(a.request) + " " + std::to_string(a.status));
  }
  void onKey(Key k) override { got.push_back("key " + std::string(keyName(k))); }
  void onPress() override { got.push_back("press"); }
  void onHold() override { got.push_back("hold"); }
  void onRelease() override { got.push_back("release"); }
  void onGlobalPress() override { got.push_back("anywhere"); }
  void onDraw(Canvas& c) override { c.drawCircle(x, y, 1, kWhite, 1); }
  std::vector<std::string> got;
};

class Question : public ::testing::Test {
 protected:
  // services() runs before this body and hands the world the addresses of other members, so those
  // must already exist; the sprite joins the atlas afterwards, through the same object.
  Question() : world(services()) {
    atlas.add(Sprite{"big", {"big.svg"}, 800, 1400, 400, 700, {0, 0, 800, 1400}});
    world.addScreen("one", nullptr);
    world.start();
    listener = &world.create<Listener>(384, 640);
    listener->sprite = atlas.find("big");
  }
  Services services() {
    Services s{&rng, &rng, &log, nullptr, &sound, &device, &atlas};
    s.question = &box;
    return s;
  }

  // Nothing is handled until the next step. An up is queued without a point and carries 0, 0, so
  // the tests place the end of a touch with a move before it.
  void touch(InputEvent::Kind k, double x = 0, double y = 0) { world.queueInput({k, x, y}); }
  void down(const BoxRect& r) { touch(InputEvent::Kind::down, r.x + r.w / 2, r.y + r.h / 2); }
  void key(Key k) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.key = k;
    world.queueInput(e);
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) world.step();
  }
  ModalQuestion::Layout layout() const { return ModalQuestion::layout(world.view()); }
  // Filters the log by the kind at its front and keeps the order, so presses and keys do not hide
  // an answer; comparing the result with the full log shows whether anything else arrived.
  std::vector<std::string> answers() const {
    std::vector<std::string> out;
    for (const auto& s : listener->got)
      if (s.starts_with("question")) out.push_back(s);
    return out;
  }

  // Members are built in this order and destroyed in reverse, so the world, which is given
  // pointers to the ones above it, is made after them and goes before them.
  Random rng;
  NullLog log;
  RecordingSound sound;
  Device device;
  SpriteAtlas atlas;
  ModalQuestion box;
  World world;
  Listener* listener = nullptr;
};

TEST_F(Question, AskingReturnsAHandleAtOnceAndTheAnswerComesInALaterStep) {
  const int first = box.ask(*listener, "Sure?", "Yes", "No");
  const int second = box.ask(*listener, "Really?", "Yes", "No");
  EXPECT_NE(first, second);
  ASSERT_TRUE(box.shown(world.view()));
  EXPECT_EQ(box.shown(world.view())->handle, first);  // one at a time, in order
  EXPECT_EQ(box.shown(world.view())->text, "Sure?");

  key(Key::Back);
  // This step takes Back, closes the first question and brings up the second, but the first answer
  // is delivered only in the step after.
  steps(1);
  EXPECT_TRUE(answers().empty()) << "answered within the step that gave it";
  ASSERT_TRUE(box.shown(world.view()));
  EXPECT_EQ(box.shown(world.view())->handle, second);
  steps(1);
  EXPECT_EQ(answers(), std::vector<std::string>{"question " + std::to_string(first) + " 0"});
}

TEST_F(Question, OnlyATouchThatBeginsAndEndsOnAButtonAnswersIt) {
  const ModalQuestion::Layout l = layout();
  // A 1 x 1 spot near the panel's corner: down() aims at its middle, 5.5 in from each edge, which
  // is on the panel but off both buttons.
  const BoxRect outside{l.panel.x + 5, l.panel.y + 5, 1, 1};
  const struct {
    const char* what;
    BoxRect from, to;
    const char* status;  // nullptr: still open
  } cases[] = {
      {"tap on yes", l.yes, l.yes, "1"},
      {"tap on no", l.no, l.no, "0"},
      {"down on yes, up on no", l.yes, l.no, nullptr},
      {"down on the panel, up on yes", outside, l.yes, nullptr},
      {"down on no, up off it", l.no, outside, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A case that ends with the box open would put the next question behind it. Back closes it,
    // the two steps deliver that answer, and the clear below removes it from the log.
    if (box.showing()) key(Key::Back);  // the last case's box
    steps(2);
    listener->got.clear();
    const int handle = box.ask(*listener, "Sure?", "Yes", "No");
    down(c.from);
    steps(1);
    touch(InputEvent::Kind::move, c.to.x + c.to.w / 2, c.to.y + c.to.h / 2);
    steps(1);
    touch(InputEvent::Kind::up);
    steps(2);
    if (c.status) {
      EXPECT_FALSE(box.showing());
      EXPECT_EQ(answers(),
                std::vector<std::string>{"question " + std::to_string(handle) + " " + c.status});
    } else {
      EXPECT_TRUE(box.showing());
      EXPECT_TRUE(answers().empty());
    }
    // Nothing of it reached the game below.
    EXPECT_EQ(listener->got, answers());
  }
}

TEST_F(Question, WhileItShowsTheGameGetsOnlyRTheBackgroundStateAndTheWindowShape) {
  // A touch held from before the box opened ends there, without a release.
  touch(InputEvent::Kind::down, 384, 640);
  steps(1);
  ASSERT_EQ(listener->got, (std::vector<std::string>{"press", "anywhere", "hold"}));
  listener->got.clear();
  box.ask(*listener, "Sure?", "Yes", "No");
  steps(1);
  touch(InputEvent::Kind::up);
  for (Key k : {Key::M, Key::A, Key::Space, Key::R}) key(k);
  touch(InputEvent::Kind::background);
  InputEvent resize;  // the window's new shape must still reach the game
  resize.kind = InputEvent::Kind::resize;
  resize.width = 600;
  resize.height = 1000;
  world.queueInput(resize);
  steps(1);
  // This point lies on the listener, which logged "press" for it earlier; with the box open it
  // must log nothing and not count as held.
  touch(InputEvent::Kind::down, 384, 640);
  steps(1);
  EXPECT_EQ(listener->got, std::vector<std::string>{"key R"});
  EXPECT_TRUE(device.inBackground);
  EXPECT_EQ(device.windowWidth, 600);
  EXPECT_FALSE(world.touchHeld());

  // Back answers no and hands the input back.
  touch(InputEvent::Kind::up);
  key(Key::Back);
  steps(1);
  // The answer to Back is not delivered yet, so clearing here does not lose it: it heads the next
  // step's log, ahead of the key and the press, although the touch was queued before the key.
  listener->got.clear();
  touch(InputEvent::Kind::down, 384, 640);
  key(Key::M);
  steps(1);
  EXPECT_EQ(listener->got,
            (std::vector<std::string>{"question 1 0", "key M", "press", "anywhere", "hold"}));
}

TEST_F(Question, AnAnswerForASuspendedAskerWaitsUntilItIsResumed) {
  auto& other = world.create<Listener>(0, 0);
  const int handle = box.ask(*listener, "Sure?", "Yes", "No");
  world.suspendAllBut(other);
  EXPECT_TRUE(box.showing()) << "the box belongs to the platform, not to the asker";
  down(layout().yes);
  steps(1);
  touch(InputEvent::Kind::up);
  // Without the suspension the answer would arrive in the second of these steps, so an empty log
  // after three shows that it is being held.
  steps(3);
  EXPECT_FALSE(box.showing());
  EXPECT_TRUE(answers().empty());
  world.resumeAll();
  steps(1);
  EXPECT_EQ(answers(), std::vector<std::string>{"question " + std::to_string(handle) + " 1"});
}

TEST_F(Question, AQuestionWhoseAskerEndedIsDroppedAndTheInputGoesOn) {
  box.ask(*listener, "Sure?", "Yes", "No");
  world.restartProgram();
  steps(1);
  EXPECT_FALSE(box.showing());
  EXPECT_FALSE(box.shown(world.view()));
  // The restart ended the fixture's listener, so a new one stands at the same spot; its press in
  // the very next step proves that the dropped question no longer takes input.
  auto& fresh = world.create<Listener>(384, 640);
  fresh.sprite = atlas.find("big");
  touch(InputEvent::Kind::down, 384, 640);
  steps(1);
  EXPECT_EQ(fresh.got, (std::vector<std::string>{"press", "anywhere", "hold"}));
}

TEST_F(Question, TheBoxIsDrawnAboveEverythingInTheView) {
  box.ask(*listener, "Sure?", "Go on", "Stop");
  RecordingCanvas canvas;
  world.draw(canvas);
  using Kind = RecordingCanvas::Call::Kind;
  const auto& calls = canvas.calls;
  const auto entity = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
    return c.kind == Kind::circle && c.x == 384;
  });
  ASSERT_NE(entity, calls.end());
  // ask() takes the yes label first, but the box draws no first: "Go on", "Stop" comes out as
  // "Sure?", "Stop", "Go on".
  const auto texts = canvas.find(Kind::text);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->name, "Sure?");
  EXPECT_GT(texts[0]->style.wrapWidth, 0) << "the question is wrapped";
  EXPECT_EQ(texts[1]->name, "Stop");  // on the left
  EXPECT_EQ(texts[2]->name, "Go on");
  const ModalQuestion::Layout l = layout();
  EXPECT_TRUE(l.no.contains(texts[1]->x, texts[1]->y));
  EXPECT_TRUE(l.yes.contains(texts[2]->x, texts[2]->y));
  EXPECT_LT(l.no.x + l.no.w, l.yes.x);
  // The dimming covers the view and comes after the game's own drawing.
  const auto dim = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
    return c.kind == Kind::rect && c.color == kBlack && c.x == 0 && c.y == 0;
  });
  ASSERT_NE(dim, calls.end());
  // Canvas calls are kept in drawing order, so a larger index means painted later and therefore on
  // top.
  EXPECT_GT(dim - calls.begin(), entity - calls.begin());
}

}  // namespace
}  // namespace zel
