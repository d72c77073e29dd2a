#pragma once

namespace zel {

// The system the game runs on. `other` is a desktop other than Windows
// (Linux, BSD): like Windows it gets the web pages of the stores, not the
// stores' own link schemes, which only phones can open.
enum class OsType { ios, android, windows, other };

// Facts about the device the game runs on. On desktop the "display" the
// fitting reads is the game's window: both change together, through resize
// events (see InputEvent), when the window is resized or goes fullscreen.
struct Device {
  OsType os = OsType::other;
  int windowWidth = 540;
  int windowHeight = 900;
  int displayWidth = 540;
  int displayHeight = 900;
  bool inBackground = false;  // minimised or without focus
};

}  // namespace zel
