#pragma once

#include <string>

namespace zel {

// Shows an error in a system message box and waits until the player closes
// it. Shows nothing, and returns false at once, where no display can show
// one (no display server, or SDL's dummy and offscreen drivers), so a
// terminal or a test run never hangs on a box nobody sees.
bool showErrorBox(const std::string& title, const std::string& text);

}  // namespace zel
