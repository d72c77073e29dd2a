/*
 * Runs a table of browser key names through webKeyAction, which also takes a command flag and
 * whether the page is fullscreen, and compares the action it returns. The flags can change the
 * outcome for the same key: Escape is Back in a window but leaves fullscreen otherwise, and r with
 * the command flag is left to the browser.
 */
#include "hosts/web/web_keys.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(WebKeys, EachKeyOfThePageDoesWhatTheWindowsDoes) {
  using K = WebKeyAction::Kind;
  // The last column counts only where the kind is game; in the other rows Key::R is a filler.
  const struct {
    const char* key;
    bool command;
    bool fullscreen;
    K kind;
    Key game;
  } cases[] = {
      {"Escape", false, false, K::game, Key::Back},
      {"Escape", false, true, K::leaveFullscreen, Key::R},  // leaving fullscreen is not Back
      {"Backspace", false, false, K::game, Key::Back},
      {"Backspace", false, true, K::game, Key::Back},
      {"r", false, false, K::game, Key::R},
      {"R", false, false, K::game, Key::R},
      {"m", false, false, K::game, Key::M},
      {"A", false, false, K::game, Key::A},
      {" ", false, false, K::game, Key::Space},
      {"ArrowRight", false, false, K::game, Key::Forward},
      {"F3", false, false, K::toggleOverlay, Key::R},
      {"f", false, false, K::toggleFullscreen, Key::R},
      {"F", false, true, K::toggleFullscreen, Key::R},
      // The browser's own: reload, its fullscreen, anything else.
      {"r", true, false, K::none, Key::R},
      {"Backspace", true, false, K::none, Key::R},
      {"F11", false, false, K::none, Key::R},
      {"F5", false, false, K::none, Key::R},
      {"Enter", false, false, K::none, Key::R},
      {"", false, false, K::none, Key::R},
      {"é", false, false, K::none, Key::R},
  };
  for (const auto& c : cases) {
    const WebKeyAction a = webKeyAction(c.key, c.command, c.fullscreen);
    EXPECT_EQ(a.kind, c.kind) << "key '" << c.key << "'";
    // For the other kinds the returned key is left unchecked, so callers should look at the kind
    // first.
    if (c.kind == K::game) {
      EXPECT_EQ(a.key, c.game) << "key '" << c.key << "'";
    }
  }
}

}  // namespace
}  // namespace zel
