#include "terminal.h"

namespace quendril {
namespace {

ScreenSink SinkTo(FileHandle terminal) {
  return [terminal](std::string_view bytes) { return WriteToTerminal(terminal, bytes); };
}

}  // namespace

ControllingTerminal OpenControllingTerminal() {
  bool plain = false;
  const FileHandle terminal = OpenTerminal(&plain);
  if (!terminal.IsOpen()) return {};
  return {SinkTo(terminal), plain};
}

ScreenSink StandardOutputSink() { return SinkTo(StandardOutputHandle()); }

}  // namespace quendril
