#pragma once

#include <string>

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
  bool inBackground = false;  // minimised or without focus, as it stands now
  // Set by the step that applies a "sent to the background" event and
  // cleared when that step ends, so that a trip there and back between two
  // steps (a focus flicker) is still seen by that step's handlers.
  bool sentToBackground = false;
  // The score server's address where the place fixes it (a page served by
  // a score server posts to the server it came from: the browser host sets
  // it); the player's choice then shows but cannot be changed. Empty where
  // the player chooses.
  std::string fixedScoreServer;
  // Whether the game may end the program itself. A page in a browser cannot
  // close its tab, and a frozen last frame helps no one: there Back on the
  // menu does nothing.
  bool canEndProgram = true;

  // Whether this step should treat the app as sent to the background.
  bool backgroundThisStep() const { return inBackground || sentToBackground; }
};

}  // namespace zel
