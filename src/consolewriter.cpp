/*
 * Turns screen changes into a queue of steps that the console draws in one call. Drawing methods
 * add steps or gather text, and nothing reaches the console until Flush passes the whole queue to
 * Draw. Text collects in one string, and the next step closes it off as a write step, so glyphs
 * and cursor moves keep their order.
 */
#include "consolewriter.h"

#include "cp437.h"
#include "textmode.h"

namespace quendril {

ConsoleWriter::ConsoleWriter(std::unique_ptr<ConsoleCells> console) : console_(std::move(console)) {
  // A console that cannot say keeps the PC's own grey on black at the top.
  if (console_->State(&left_, &top_, &start_) != 0) left_ = top_ = 0;
  attribute_ = start_;
}

ConsoleStep ConsoleWriter::Step(ConsoleStep::Kind what) const {
  ConsoleStep step;
  step.What = what;
  step.Attribute = attribute_;
  return step;
}

void ConsoleWriter::Add(ConsoleStep step) {
  // Glyphs gathered so far belong before this step, in the place and colours then in effect.
  EndText();
  steps_.push_back(step);
}

void ConsoleWriter::EndText() {
  if (text_.size() == text_begin_) return;
  // Offsets are kept rather than views, since text_ may move in memory as it grows.
  writes_.emplace_back(text_begin_, text_.size());
  text_begin_ = text_.size();
  steps_.push_back(Step(ConsoleStep::Kind::kWrite));
}

void ConsoleWriter::Clear() {
  Add(Step(ConsoleStep::Kind::kFillAll));
  MoveCursor(1, 1);
}

void ConsoleWriter::MoveCursor(int column, int row) {
  ConsoleStep step = Step(ConsoleStep::Kind::kSetCursor);
  step.Column = left_ + column - 1;
  step.Row = top_ + row - 1;
  Add(step);
}

void ConsoleWriter::SetColours(int text, int background) {
  const uint16_t foreground =
      text == kStartColour ? (start_ & 0x0F) : static_cast<uint16_t>(text & 15);
  const uint16_t back =
      background == kStartColour ? (start_ & 0xF0) : static_cast<uint16_t>((background & 7) << 4);
  // Text 12 on background 3 gives 0x3C; a given background loses its bright bit, while the
  // starting one keeps all four.
  attribute_ = foreground | back;
  Add(Step(ConsoleStep::Kind::kSetAttribute));
}

void ConsoleWriter::PutGlyph(uint8_t glyph) {
  text_ += static_cast<char16_t>(Cp437ToUnicode(glyph));
}

void ConsoleWriter::ScrollUp() {
  ConsoleStep step = Step(ConsoleStep::Kind::kScroll);
  step.Column = step.ToColumn = left_;
  // The second row and those below move up one, over the top row.
  step.Row = top_ + 1;
  step.ToRow = top_;
  step.Right = left_ + kTextColumns - 1;
  step.Bottom = top_ + kTextRows - 1;
  Add(step);
  MoveCursor(1, kTextRows);
}

void ConsoleWriter::PlainText(std::string_view cp437) {
  // Line ends and other control bytes are the console's to act on.
  for (const char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    text_ += static_cast<char16_t>(byte < 0x20 ? byte : Cp437ToUnicode(byte));
  }
}

void ConsoleWriter::NewLine() { text_ += u"\r\n"; }

int ConsoleWriter::Flush() {
  EndText();
  if (steps_.empty()) return 0;
  // The text is whole now: each write step sees its own part of it.
  auto write = writes_.begin();
  // EndText adds a range and a write step together, so the two lists pair up in order.
  for (ConsoleStep& step : steps_) {
    if (step.What != ConsoleStep::Kind::kWrite) continue;
    step.Text = std::u16string_view(text_).substr(write->first, write->second - write->first);
    ++write;
  }
  const int code = console_->Draw(steps_.data(), steps_.size());
  // The queue is emptied even when Draw fails, so a failed drawing is not repeated.
  steps_.clear();
  writes_.clear();
  text_.clear();
  text_begin_ = 0;
  return code;
}

void ConsoleWriter::LeaveFromSignal() {
  // The steps sit on the stack because the signal may have interrupted a change to the vectors.
  ConsoleStep leave[2];
  leave[0].What = ConsoleStep::Kind::kSetAttribute;
  leave[0].Attribute = start_;
  leave[1].What = ConsoleStep::Kind::kWrite;
  leave[1].Text = u"\r\n";
  console_->Draw(leave, 2);
}

}  // namespace quendril
