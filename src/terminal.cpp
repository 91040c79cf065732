#include "terminal.h"

#include <atomic>

#include "consolewriter.h"
#include "cp437.h"
#include "textmode.h"

namespace quendril {
namespace {

// The drawn terminal's writer, for a signal handler that must hand it back.
std::atomic<TerminalWriter*> drawn_writer{nullptr};

ByteSink SinkTo(FileHandle terminal) {
  return [terminal](std::string_view bytes) { return System().WriteTerminal(terminal, bytes); };
}

// The console writer where the terminal is a console driven by calls, or
// else the ANSI one; *ansi says which.
std::unique_ptr<TerminalWriter> WriterFor(FileHandle terminal, bool* ansi) {
  std::unique_ptr<ConsoleCells> console = System().ConsoleOf(terminal);
  *ansi = console == nullptr;
  if (console) return std::make_unique<ConsoleWriter>(std::move(console));
  return std::make_unique<AnsiWriter>(SinkTo(terminal), terminal);
}

// A terminal spoken to in escape sequences moves its cursor unless TERM
// says it cannot: unset, empty or "dumb", as an editor's shell buffer or a
// serial line set so. A console driven by calls always does.
bool CursorMoves(bool ansi) {
  if (!ansi) return true;
  std::string term;
  return System().EnvironmentVariable("TERM", &term) && !term.empty() && term != "dumb";
}

}  // namespace

AnsiWriter::AnsiWriter(ByteSink sink, FileHandle handle)
    : sink_(std::move(sink)), handle_(handle) {}

void AnsiWriter::Clear() { out_ += "\x1b[2J"; }

void AnsiWriter::MoveCursor(int column, int row) {
  out_ += "\x1b[";
  out_ += std::to_string(row);
  out_ += ';';
  out_ += std::to_string(column);
  out_ += 'H';
}

void AnsiWriter::SetColours(int text, int background) {
  if (text == text_ && background == background_) return;
  if (text == kStartColour && background == kStartColour) {
    out_ += "\x1b[0m";
  } else {
    out_ += "\x1b[";
    if (text != text_) {
      out_ +=
          std::to_string(text == kStartColour ? 39 : (text < 8 ? 30 : 90) + kAnsiOfPc[text & 7]);
    }
    if (background != background_) {
      if (text != text_) out_ += ';';
      out_ += std::to_string(background == kStartColour ? 49 : 40 + kAnsiOfPc[background & 7]);
    }
    out_ += 'm';
  }
  text_ = text;
  background_ = background;
}

void AnsiWriter::PutGlyph(uint8_t glyph) { AppendCp437AsUtf8(out_, glyph); }

// A line feed on the last row scrolls the terminal.
void AnsiWriter::ScrollUp() { out_ += '\n'; }

void AnsiWriter::PlainText(std::string_view cp437) { out_ += cp437; }

void AnsiWriter::NewLine() { out_ += "\r\n"; }

int AnsiWriter::Flush() {
  if (out_.empty()) return 0;
  const int code = sink_(out_);
  out_.clear();
  return code;
}

void AnsiWriter::LeaveFromSignal() {
  static constexpr std::string_view kLeave = "\x1b[0m\r\n";
  if (handle_.IsOpen()) System().WriteTerminal(handle_, kLeave);
}

ControllingTerminal OpenControllingTerminal() {
  const TerminalFacts facts = System().OpenTerminal();
  if (!facts.Handle.IsOpen()) return {};
  // A terminal that does not know its size is taken for the PC's 80 x 25.
  const bool small = facts.Columns > 0 && facts.Rows > 0 &&
                     (facts.Columns < kTextColumns || facts.Rows < kTextRows);
  bool ansi = false;
  ControllingTerminal terminal{WriterFor(facts.Handle, &ansi), false};
  terminal.Plain = small || !CursorMoves(ansi);
  if (!terminal.Plain) drawn_writer = terminal.Writer.get();
  return terminal;
}

bool StandardErrorShowsScreen() { return System().StandardErrorIsTheTerminal(); }

void LeaveTerminalFromSignal() {
  if (TerminalWriter* writer = drawn_writer.exchange(nullptr)) writer->LeaveFromSignal();
}

void ForgetTerminal(const TerminalWriter* writer) {
  TerminalWriter* expected = const_cast<TerminalWriter*>(writer);
  drawn_writer.compare_exchange_strong(expected, nullptr);
}

OutputTerminal OpenStandardOutput() {
  const TerminalFacts facts = System().StandardOutputTerminal();
  OutputTerminal terminal{nullptr, SinkTo(facts.Handle), false, facts.Columns, facts.Rows};
  terminal.Writer = WriterFor(facts.Handle, &terminal.Ansi);
  return terminal;
}

}  // namespace quendril
