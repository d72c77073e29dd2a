#pragma once

namespace zel {

enum class OsType { ios, windows, other };

// Facts about the device the game runs on. The desktop program keeps the
// window size current; on desktop the "display" the fitting reads is the
// game's window (see the fitting).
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

  // Whether this step should treat the app as sent to the background.
  bool backgroundThisStep() const { return inBackground || sentToBackground; }
};

}  // namespace zel
