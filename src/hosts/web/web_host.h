#pragma once

#include <functional>

#include "engine/runner.h"
#include "engine/services.h"
#include "engine/text_entry.h"
#include "hosts/web/web_canvas.h"

namespace zel {

struct WebOptions {
  Log* log = nullptr;    // the debug log; none when null
  bool overlay = false;  // the F3 overlay shows from the start
  // The game's text entry, shown as the page's own input; none when null.
  TextEntry* textEntry = nullptr;
};

// Runs the game in the page, on the browser's animation frames, and returns
// at once: the page goes on calling it until it is closed. `runner` and
// `canvas` must live as long as the page.
//
// The first frame, the world as it stands before the first step, is drawn in
// the first animation frame; `afterFirstFrame` (what can wait for it: the
// sounds, the pictures' rasters) runs right after it. Then steps run at 30 a
// second on a StepClock (at most 4 at once, the backlog of a stall dropped)
// and a frame is drawn on every animation frame while anything moves
// (Runner::inMotion, the pointer while held, the overlay), placed between the
// last two steps by the time since the last one, and otherwise only after a
// step or when the output changed.
//
// The page's events reach it through the zel_web_* functions: the output's
// size in pixels (queued as resize events, so the game refits through the
// world), the primary pointer in output pixels, keys as webKeyAction says,
// and the tab being hidden or shown: a hidden tab is the app sent to the
// background (a step runs at once so the game hears of it before the browser
// stops the frames), and the step clock starts afresh when it comes back.
// When the runner finishes (Back on the menu) the frames stop and the page
// says so.
void runWeb(Runner& runner, WebCanvas& canvas, const WebOptions& options,
            std::function<void()> afterFirstFrame = {});

}  // namespace zel
