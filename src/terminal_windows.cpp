#include <windows.h>

#include <string>
#include <string_view>

#include "native.h"
#include "terminal.h"

namespace quendril {
namespace {

// The console's colours when the run began: what "the terminal's own"
// means here.
WORD start_attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
HANDLE drawn_console = INVALID_HANDLE_VALUE;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// The PC's colour of an ANSI one, as the screen sends them. Exchanging red
// and blue is its own inverse, so the screen's table serves both ways.
WORD PcColour(int ansi) { return static_cast<WORD>(kAnsiOfPc[ansi & 7]); }

// The screen speaks a few ANSI sequences and UTF-8; the console is driven by
// its own calls, which take the PC's colour attributes and Unicode text.
class ConsoleWriter {
 public:
  explicit ConsoleWriter(HANDLE console) : console_(console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(console_, &info)) {
      attributes_ = info.wAttributes;
      origin_ = {info.srWindow.Left, info.srWindow.Top};
    }
  }

  int Write(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
      if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
        if (const int code = Flush()) return code;
        at = Sequence(bytes, at + 2);
      } else if (bytes[at] == '\n') {
        if (const int code = Flush()) return code;
        LineFeed();
        ++at;
      } else {
        at = Character(bytes, at);
      }
    }
    return Flush();
  }

 private:
  // One control sequence, from after its "ESC [" to after its final letter.
  size_t Sequence(std::string_view bytes, size_t at) {
    int numbers[8] = {};
    int count = 0;
    bool any = false;
    for (; at < bytes.size(); ++at) {
      const char c = bytes[at];
      if (c >= '0' && c <= '9') {
        numbers[count] = numbers[count] * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        if (count < 7) ++count;
      } else {
        Do(c, numbers, any ? count + 1 : 0);
        return at + 1;
      }
    }
    return at;
  }

  void Do(char final, const int* numbers, int count) {
    if (final == 'H') {
      const SHORT row = static_cast<SHORT>((count > 0 ? numbers[0] : 1) - 1);
      const SHORT column = static_cast<SHORT>((count > 1 ? numbers[1] : 1) - 1);
      ::SetConsoleCursorPosition(
          console_, {static_cast<SHORT>(origin_.X + column), static_cast<SHORT>(origin_.Y + row)});
    } else if (final == 'J') {
      Clear();
    } else if (final == 'm') {
      if (count == 0) attributes_ = start_attributes;
      for (int k = 0; k < count; ++k) Colour(numbers[k]);
      ::SetConsoleTextAttribute(console_, attributes_);
    }
  }

  void Colour(int code) {
    const WORD text = attributes_ & 0x0F;
    const WORD background = attributes_ & 0xF0;
    if (code == 0) {
      attributes_ = start_attributes;
    } else if (code >= 30 && code <= 37) {
      attributes_ = background | PcColour(code - 30);
    } else if (code >= 90 && code <= 97) {
      attributes_ = background | PcColour(code - 90) | FOREGROUND_INTENSITY;
    } else if (code == 39) {
      attributes_ = background | (start_attributes & 0x0F);
    } else if (code >= 40 && code <= 47) {
      attributes_ = text | static_cast<WORD>(PcColour(code - 40) << 4);
    } else if (code == 49) {
      attributes_ = text | (start_attributes & 0xF0);
    }
  }

  void Clear() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(console_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(console_, L' ', cells, {0, 0}, &done);
    ::FillConsoleOutputAttribute(console_, attributes_, cells, {0, 0}, &done);
    ::SetConsoleCursorPosition(console_, origin_);
  }

  // The screen is the PC's 25 rows, which scroll when a line ends on the last
  // of them, whatever the size of the console around them.
  void LineFeed() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(console_, &info)) return;
    const SHORT bottom = static_cast<SHORT>(origin_.Y + Screen::kRows - 1);
    if (info.dwCursorPosition.Y != bottom) {
      ::SetConsoleCursorPosition(console_, {0, static_cast<SHORT>(info.dwCursorPosition.Y + 1)});
      return;
    }
    const SMALL_RECT rows{origin_.X, static_cast<SHORT>(origin_.Y + 1),
                          static_cast<SHORT>(origin_.X + Screen::kColumns - 1), bottom};
    CHAR_INFO blank;
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attributes_;
    ::ScrollConsoleScreenBufferW(console_, &rows, nullptr, origin_, &blank);
    ::SetConsoleCursorPosition(console_, {origin_.X, bottom});
  }

  // One UTF-8 character into the text waiting to be written.
  size_t Character(std::string_view bytes, size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (size_t k = 1; k < length && at + k < bytes.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
    }
    text_ += static_cast<wchar_t>(code);
    return at + length;
  }

  int Flush() {
    if (text_.empty()) return 0;
    DWORD written = 0;
    const bool done = ::WriteConsoleW(console_, text_.data(), static_cast<DWORD>(text_.size()),
                                      &written, nullptr);
    text_.clear();
    return done ? 0 : static_cast<int>(::GetLastError());
  }

  HANDLE console_;
  WORD attributes_ = start_attributes;
  COORD origin_{0, 0};
  std::wstring text_;
};

bool WindowSize(HANDLE console, int* columns, int* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(console, &info)) return false;
  *columns = info.srWindow.Right - info.srWindow.Left + 1;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return true;
}

}  // namespace

FileHandle OpenTerminal(bool* plain) {
  // The console itself, whatever standard output was redirected to; none for
  // a scheduled task or a service.
  const HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE || !IsConsole(console)) return {};
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(console, &info)) start_attributes = info.wAttributes;
  int columns = 0, rows = 0;
  *plain =
      WindowSize(console, &columns, &rows) && (columns < Screen::kColumns || rows < Screen::kRows);
  if (!*plain) drawn_console = console;
  return FileHandle{reinterpret_cast<int64_t>(console)};
}

FileHandle StandardOutputHandle() {
  return FileHandle{reinterpret_cast<int64_t>(::GetStdHandle(STD_OUTPUT_HANDLE))};
}

int native::WriteToTerminal(FileHandle terminal, std::string_view bytes) {
  const auto handle = reinterpret_cast<HANDLE>(terminal.Native);
  if (IsConsole(handle)) return ConsoleWriter(handle).Write(bytes);
  // Redirected: the bytes go on as they are, for a file or a pipe.
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr)) {
      return static_cast<int>(::GetLastError());
    }
    bytes.remove_prefix(put);
  }
  return 0;
}

bool StandardErrorShowsScreen() { return IsConsole(::GetStdHandle(STD_ERROR_HANDLE)); }

void LeaveTerminalFromSignal() {
  if (drawn_console == INVALID_HANDLE_VALUE) return;
  ::SetConsoleTextAttribute(drawn_console, start_attributes);
  DWORD written = 0;
  ::WriteConsoleW(drawn_console, L"\r\n", 2, &written, nullptr);
}

bool StandardOutputSize(int* columns, int* rows) {
  return WindowSize(::GetStdHandle(STD_OUTPUT_HANDLE), columns, rows);
}

}  // namespace quendril
