// The terminal the program was started from, which is where the screen is
// drawn, apart from standard output so that redirecting it moves nothing.
#pragma once

#include <string_view>

#include "files.h"
#include "screen.h"

namespace quendril {

struct ControllingTerminal {
  ScreenSink Sink;     // empty when the process has none (cron, a service)
  bool Plain = false;  // too small for 80 x 25, or unable to move the cursor
};

// Decided once at the start: a terminal that can show 80 x 25 and move the
// cursor gets the drawn screen, a smaller or dumb one plain lines.
ControllingTerminal OpenControllingTerminal();

// The system's side of it: the terminal the program was started from, and
// whether it must get plain lines; no handle when there is none.
FileHandle OpenTerminal(bool* plain);
FileHandle StandardOutputHandle();

// Whether standard error is the terminal the screen is drawn on, where a
// line for a log would only spoil the picture.
bool StandardErrorShowsScreen();

// Gives a drawn terminal its own colours back and starts a fresh line, for a
// run that a signal ends. Safe to call from a signal handler.
void LeaveTerminalFromSignal();

// Writes all of it to a terminal.
int WriteToTerminal(FileHandle terminal, std::string_view bytes);

// A sink that draws on standard output, for a program whose output is the
// picture itself.
ScreenSink StandardOutputSink();

// The size of the terminal on standard output; false when it has none.
bool StandardOutputSize(int* columns, int* rows);

}  // namespace quendril
