/*
 * Maps SDL key codes to what the window should do, with one table for play and another for typing
 * a name; both are pure functions that keep no state.
 */
#include "hosts/desktop/desktop_keys.h"

#include <SDL.h>

namespace zel {

KeyAction keyAction(std::int32_t keycode, std::uint16_t mod, bool fullscreen) {
  using K = KeyAction::Kind;
  switch (keycode) {
    case SDLK_F11:
      return {K::toggleFullscreen};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // Only Enter looks at the modifiers; without Alt the default KeyAction, of kind none, comes
      // back.
      return (mod & KMOD_ALT) ? KeyAction{K::toggleFullscreen} : KeyAction{};
    case SDLK_ESCAPE:
      // The usual way out of fullscreen; it must not also leave the run.
      return fullscreen ? KeyAction{K::leaveFullscreen} : KeyAction{K::game, Key::Back};
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
      return {K::game, Key::Back};
    case SDLK_r:
      return {K::game, Key::R};
    case SDLK_m:
      return {K::game, Key::M};
    case SDLK_a:
      return {K::game, Key::A};
    case SDLK_SPACE:
      return {K::game, Key::Space};
    case SDLK_F3:
      return {K::toggleOverlay};
    case SDLK_RIGHT:
      return {K::game, Key::Forward};
    default:
      return {};
  }
}

std::optional<TextEdit> typingEdit(std::int32_t keycode, std::uint16_t mod) {
  switch (keycode) {
    case SDLK_BACKSPACE:
      return TextEdit::erase;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // Nullopt here, as for F3, F11 and letters, says only that the key edits nothing, so a
      // caller that wants Alt+Enter to toggle fullscreen must ask keyAction.
      if (mod & KMOD_ALT) return std::nullopt;
      return TextEdit::submit;
    case SDLK_ESCAPE:
      return TextEdit::cancel;
    default:
      return std::nullopt;
  }
}

}  // namespace zel
