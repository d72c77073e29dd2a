#pragma once

// Every effect a slash or an explosion leaves on screen, and the shadows.
#include "gameplay/bursts.h"
#include "gameplay/combo_text.h"
#include "gameplay/halves.h"
#include "gameplay/shadow_drawer.h"
#include "gameplay/splash.h"
