// The terminal the program was started from, which is where the screen is
// drawn, apart from standard output so that redirecting it moves nothing.
#pragma once

#include "screen.h"

namespace quendril {

// A sink that draws on the controlling terminal; an empty one when the
// process has none (a nightly event, cron, a service).
ScreenSink OpenControllingTerminal();

// Whether standard error is the terminal the screen is drawn on, where a
// line for a log would only spoil the picture.
bool StandardErrorShowsScreen();

// A sink that draws on standard output, for a program whose output is the
// picture itself.
ScreenSink StandardOutputSink();

}  // namespace quendril
