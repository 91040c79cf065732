// The operating system as the program sees it: every primitive of the file
// system, the terminal and the process, declared once in one interface,
// Platform, as leveldb's Env is. One implementation a system
// (platform_posix.cpp, platform_windows.cpp, chosen by CMake) holds the
// system calls and the conversions of their values to these terms, and
// decides nothing a test would want to plan: whether a terminal moves its
// cursor, which signals end the run, what the fence lets the run do, which
// errors of an owner or an attribute are no failure, are all its callers'.
// Everything built on the primitives (the record reader, the bulletin's
// replacement, the DOS path reading, the screen's writers, the end of a
// run) is portable and reaches the system only through System(), which a
// test build replaces with a wrapper of its own.
//
// A call that can fail returns 0 or the operating system's error number as
// the system gave it; errors:: names those the portable code looks for. This
// header includes nothing of the program's: the platform is the bottom
// layer, and the one thing it needs of the program, the characters that
// names' bytes stand for, it is given as data (kNameCharacters).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quendril {

// An open file; -1 when none.
struct FileHandle {
  int64_t Native = -1;
  bool IsOpen() const { return Native >= 0; }
};

// What the run needs to know of a file: what it is, who owns it, its
// permission bits, and which file it is, whatever the path that led to it.
struct FileInfo {
  bool Exists = false;
  bool IsLink = false;
  bool IsRegular = false;
  bool IsDirectory = false;
  uint32_t Mode = 0;        // permission bits, with the setuid, setgid and sticky bits
  uint32_t Attributes = 0;  // the system's own file attributes, where it has them
  uint32_t Owner = 0;
  uint32_t Group = 0;
  uint64_t Device = 0;
  uint64_t Number = 0;
  // What a write changes: the size, and the times of the last change of the
  // contents and of the file, in the system's finest units (nanoseconds,
  // or Windows's 100), only ever compared; the change time is the contents'
  // where the system keeps no other.
  int64_t Size = 0;
  int64_t Modified = 0;
  int64_t Changed = 0;

  bool SameFileAs(const FileInfo& other) const {
    return Exists && other.Exists && Device == other.Device && Number == other.Number;
  }
};

// What the system can tell of a terminal; the program decides what to draw
// on it (terminal.cpp), from these and from the environment's TERM.
struct TerminalFacts {
  FileHandle Handle;  // not open when there is no terminal
  int Columns = 0;    // 0 when it does not say
  int Rows = 0;
};

// One drawing step on a console driven by calls rather than by escape
// sequences (the Windows console), each a single call of the system's.
// Places are cells of the console's buffer, from 0, 0; an attribute is the
// PC's colour byte, the text's colour in the low four bits and the
// background's in the high four.
struct ConsoleStep {
  enum class Kind {
    kFillAll,       // every cell of the buffer blank in Attribute
    kSetCursor,     // the cursor to Column, Row
    kSetAttribute,  // what the text written next is coloured in
    kWrite,         // Text at the cursor, which moves on; the console acts on line ends
    kScroll,        // the cells of Column, Row to Right, Bottom moved so that the first
                    // lands on ToColumn, ToRow; those left behind blank in Attribute
  };
  Kind What = Kind::kWrite;
  int Column = 0;
  int Row = 0;
  int Right = 0;
  int Bottom = 0;
  int ToColumn = 0;
  int ToRow = 0;
  uint16_t Attribute = 0;
  std::u16string_view Text;
};

// A console driven by calls: what the console writer (consolewriter.cpp)
// draws with.
class ConsoleCells {
 public:
  virtual ~ConsoleCells() = default;
  // The buffer's cell at the window's top left, and the attribute in effect.
  virtual int State(int* left, int* top, uint16_t* attribute) = 0;
  // Takes every step in turn, one drawing's worth at once; the first failure,
  // the steps after it taken all the same. Allocates nothing, so that a
  // signal handler may call it.
  virtual int Draw(const ConsoleStep* steps, size_t count) = 0;
};

// The calls by which a run fences itself in, in their order.
enum class FenceStep {
  None,      // the system has no fence at all
  Version,   // asked which fence the kernel has
  Ruleset,   // made the set of rules
  Rule,      // let the run write in a directory
  Restrict,  // put the rules in force
};

// A system's numbers for the errors in errors:: below.
struct ErrorNumbers {
  int Invalid;
  int NoSuchCall;
  int AccessDenied;
  int NotPermitted;
  int Exists;
  int NotSupported;
  int NoMemory;
  int TooLarge;
  int IsDirectory;
  int NotFound;
  int Changed;
  int PathNotFound;
  int NoSuchAttribute;  // an extended attribute that is not there
  int InUse;            // a file another holds open in a way that refuses the call
};

// What a signal or console event that ends a process stands for.
enum class SignalCause {
  kStop,           // the run is stopped: Ctrl-C, a hang-up, kill, a timer, a console closed
  kClosedPipe,     // a write to a pipe that nobody reads
  kFileSizeLimit,  // a write past the file-size limit
};
struct EndingSignal {
  int Number = 0;
  SignalCause Cause = SignalCause::kStop;
  bool IgnoredAtStart = false;
};
// Which causes a plan is for: bits of a set, one for each cause.
constexpr uint32_t CauseBit(SignalCause cause) { return uint32_t{1} << static_cast<int>(cause); }
// What becomes of an ending signal from now on.
enum class SignalPlan {
  kLeave,   // as it was when the process started
  kCatch,   // the handler given is called, then the process ends as it would have
  kIgnore,  // nothing: the call it would have ended fails
};

// What a fenced run may still do beneath a directory, as bits of a set.
enum FenceRight : uint32_t {
  kFenceReadFile = 1 << 0,
  kFenceWriteFile = 1 << 1,
  kFenceListDirectory = 1 << 2,
  kFenceRemoveFile = 1 << 3,
  kFenceMakeFile = 1 << 4,
  kFenceMoveBetween = 1 << 5,  // rename or link a file from one directory to another
  kFenceTruncate = 1 << 6,
};
struct FenceRule {
  FileHandle Directory;
  uint32_t Rights = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The numbers the portable code gives its own errors and compares with.
  virtual const ErrorNumbers& Errors() = 0;

  // Files. Opening for reading never waits (a FIFO without a writer); it is
  // the portable code that refuses what is not a plain file.
  virtual int OpenForReading(const std::string& path, FileHandle* file) = 0;
  // Reads what is there, up to size bytes; *got is 0 at the end of the file.
  virtual int ReadSome(FileHandle file, void* data, size_t size, size_t* got) = 0;
  // The same from a given offset, leaving the position of ReadSome alone:
  // the record reader mixes the two.
  virtual int ReadAt(FileHandle file, int64_t offset, void* data, size_t size, size_t* got) = 0;
  // Makes the whole pages of memory in [data, data + size) ready to be
  // written in one call, where the system can; a read into fresh memory
  // otherwise stops at every page it reaches. Nothing else changes: where
  // the system cannot, the pages are made ready as the read reaches them.
  virtual void PrepareForWriting(void* data, size_t size) = 0;
  virtual int SizeOf(FileHandle file, int64_t* size) = 0;
  virtual int InfoOfOpen(FileHandle file, FileInfo* info) = 0;
  virtual int CloseFile(FileHandle* file) = 0;
  // The file at a path, the link itself when follow_links is false. A path
  // that does not exist is no error: Exists stays false.
  virtual int InfoOf(const std::string& path, bool follow_links, FileInfo* info) = 0;
  // The path of the file a link finally leads to.
  virtual int ResolvedPath(const std::string& path, std::string* resolved) = 0;
  // What a link holds, as it stands; errors::NotSupported where the system
  // only resolves links whole.
  virtual int ReadLink(const std::string& path, std::string* target) = 0;
  // The names in a directory, "." and ".." left out.
  virtual int ListDirectory(const std::string& directory, std::vector<std::string>* names) = 0;
  // Held directories. A directory held open stays the one that was checked,
  // whatever is renamed or linked on the way later, so every step after the
  // check reaches its files through the handle and a plain name, never by a
  // path looked up again.
  //
  // A directory at a path, links on the way followed, held open.
  virtual int HoldDirectory(const std::string& path, FileHandle* directory) = 0;
  // A directory in a held one; a link there is refused, not followed.
  virtual int HoldDirectoryAt(FileHandle directory, const std::string& name, FileHandle* held) = 0;
  // The path the system itself knows a held directory by, links resolved.
  virtual int PathOfHeld(FileHandle directory, std::string* path) = 0;
  // The entry of a name in a held directory, a link as itself. A name that
  // is not there is no error: Exists stays false.
  virtual int InfoAt(FileHandle directory, const std::string& name, FileInfo* info) = 0;
  // What a link in a held directory holds, and the link's own entry (its
  // owner), both of the very link read; errors::NotSupported where the
  // system only resolves links whole.
  virtual int ReadLinkAt(FileHandle directory, const std::string& name, std::string* target,
                         FileInfo* link) = 0;
  virtual int ListHeld(FileHandle directory, std::vector<std::string>* names) = 0;
  // A file in a held directory opened for reading, or for writing
  // unchanged, without waiting for the reader of a FIFO; a link there is
  // refused, and for writing so is a device or a directory, before it is
  // opened.
  virtual int OpenForReadingAt(FileHandle directory, const std::string& name, FileHandle* file) = 0;
  virtual int OpenForWritingAt(FileHandle directory, const std::string& name, FileHandle* file) = 0;
  // A new file in a held directory with no name until it is given one;
  // errors::NotSupported where the system cannot make one.
  virtual int CreateUnnamedIn(FileHandle directory, FileHandle* file) = 0;
  // A new file where nothing may stand yet, not even a link.
  virtual int CreateExclusiveAt(FileHandle directory, const std::string& name,
                                FileHandle* file) = 0;
  // A name that lasts a power cut takes two calls on every system: the one
  // that gives it (GiveNameAt, RenameAt), then SyncHeld on the directory it
  // is in, after SyncFile has made the contents last. On POSIX the name is
  // in the directory's cached copy until that directory is synced; Windows
  // renames with write-through, so its name is on the disk when RenameAt
  // returns and its SyncHeld has nothing left to do.
  //
  // Gives an unnamed file its first name.
  virtual int GiveNameAt(FileHandle file, FileHandle directory, const std::string& name) = 0;
  // Puts one file in the place of another in one step, once: where the
  // system refuses while the old file is open elsewhere (see
  // OpenFilesBlockReplacement), the caller decides whether to try again.
  virtual int RenameAt(FileHandle from_directory, const std::string& from, FileHandle to_directory,
                       const std::string& to) = 0;
  virtual int RemoveAt(FileHandle directory, const std::string& name) = 0;
  // The same, from a signal handler: no allocation, nothing reported.
  virtual void RemoveAtFromSignal(FileHandle directory, const char* name) = 0;
  // Makes the names given or moved into a held directory last.
  virtual int SyncHeld(FileHandle directory) = 0;

  // One write: *put may be less than size.
  virtual int WriteSome(FileHandle file, const char* data, size_t size, size_t* put) = 0;
  virtual int WriteAt(FileHandle file, int64_t offset, const char* data, size_t size,
                      size_t* put) = 0;
  virtual int Truncate(FileHandle file, int64_t size) = 0;
  // Room on the disk for the file's first size bytes; errors::NotSupported
  // (or, on Linux, what a file system without it answers: ENOSYS, EINVAL)
  // where the system cannot set it aside.
  virtual int Reserve(FileHandle file, int64_t size) = 0;
  virtual int SyncFile(FileHandle file) = 0;
  // The permission bits of old given to an open file (POSIX); on Windows the
  // attributes that go with a file's contents (hidden, system, archive, not
  // indexed), which are its mode there.
  virtual int GiveModeOf(FileHandle file, const FileInfo& old) = 0;
  // An owner and a group given to an open file, the owner left as it is
  // where it is kKeepOwner; errors::NotSupported where owners are not known.
  static constexpr uint32_t kKeepOwner = 0xFFFFFFFF;
  virtual int GiveOwner(FileHandle file, uint32_t owner, uint32_t group) = 0;
  // An open file's extended attributes, one at a time (Linux keeps a file's
  // access list among them); errors::NotSupported where the file system has
  // none, errors::NoSuchAttribute for a name that is not there.
  virtual int ExtendedAttributeNames(FileHandle file, std::vector<std::string>* names) = 0;
  virtual int ReadExtendedAttribute(FileHandle file, const std::string& name,
                                    std::string* value) = 0;
  virtual int WriteExtendedAttribute(FileHandle file, const std::string& name,
                                     const std::string& value) = 0;
  // An exclusive lock on the open file, not waiting; *taken false when
  // another process holds one.
  virtual int TryLock(FileHandle file, bool* taken) = 0;
  // The absolute path of the current directory.
  virtual int CurrentDirectory(std::string* path) = 0;
  // Makes a directory the current one.
  virtual int ChangeDirectory(const std::string& path) = 0;
  // Whether the system keeps an owner for each file that FileInfo::Owner
  // tells. Where it does not (Windows), the owners read and CurrentUser()
  // mean nothing, and every check that asks who owns a file decides without
  // them: a link counts as the sysop's own, a dead run's file as this
  // user's, and the run acts as the user who started it.
  virtual bool OwnersAreKnown() = 0;
  // The user the run acts as, where owners are known.
  virtual uint32_t CurrentUser() = 0;
  // From now on the run acts as this user: its group and supplementary
  // groups by the user database, or the given group and no others for a
  // user it does not know. For a root run only; errors::NotSupported where
  // the system has no such thing.
  virtual int ActAs(uint32_t user, uint32_t group_if_unknown) = 0;
  // Random bytes for names nobody can guess.
  virtual int RandomBytes(uint8_t* data, size_t size) = 0;
  // What an error number means, in the system's words; empty where it has
  // none.
  virtual std::string ErrorText(int code) = 0;
  // Whether a stored path with a drive letter ("C:\RG\") is a path of this
  // system as it stands.
  virtual bool DriveLettersAreNative() = 0;
  // Whether a file that someone holds open cannot be renamed over until they
  // close it (Windows refuses the move as access denied or a sharing
  // violation; POSIX replaces the name whoever reads the old file).
  virtual bool OpenFilesBlockReplacement() = 0;
  // Waits about so many milliseconds.
  virtual void Pause(int milliseconds) = 0;

  // The terminal the program was started from, apart from standard output.
  virtual TerminalFacts OpenTerminal() = 0;
  // Standard output, where a program's output is the picture itself.
  virtual TerminalFacts StandardOutputTerminal() = 0;
  // Whether standard error is the terminal the screen is drawn on.
  virtual bool StandardErrorIsTheTerminal() = 0;
  // Whether standard error is a terminal of any kind, and which file it is
  // (Exists false where the system cannot tell).
  virtual int InfoOfStandardError(FileInfo* info, bool* terminal) = 0;
  // A variable of the environment; false when it is not set.
  virtual bool EnvironmentVariable(const std::string& name, std::string* value) = 0;
  // The time: seconds since 1970-01-01 00:00 UTC, and how many minutes the
  // local time is ahead of UTC now.
  virtual int64_t Now(int* minutes_east) = 0;
  // All of it to a terminal or a stream that takes escape sequences.
  virtual int WriteTerminal(FileHandle terminal, std::string_view bytes) = 0;
  // Whether a failed write to a terminal means that it is gone: hung up,
  // closed, its console freed.
  virtual bool TerminalIsGone(int code) = 0;
  // The cells of a terminal driven by calls rather than by escape sequences
  // (the Windows console); none where escape sequences do.
  virtual std::unique_ptr<ConsoleCells> ConsoleOf(FileHandle terminal) = 0;

  // From now on the process may do only what the rules let it beneath each
  // directory, and open nothing else anew; what it holds open stays usable.
  // A right the system cannot fence is left out of the rules. 0 when it is
  // so; else the system's error, and in *step the call that gave it
  // (FenceStep::None where there is no such thing).
  virtual int RestrictTo(const std::vector<FenceRule>& rules, FenceStep* step) = 0;

  // The process.
  // All of it; 0, or the error of the write that took no more.
  virtual int WriteStandardOutput(std::string_view text) = 0;
  virtual int WriteStandardError(std::string_view text) = 0;
  // The line end of the system's text: what a line for a log ends with.
  virtual std::string_view LineEnd() = 0;
  // Standard output takes bytes as they are, with no line ends of its own.
  virtual void UseBinaryStandardOutput() = 0;
  // Whether standard stream 0, 1 or 2 is closed.
  virtual bool StandardStreamIsClosed(int stream) = 0;
  // The null device, open for reading (for standard input) or writing.
  virtual int OpenNullDevice(bool for_reading, FileHandle* file) = 0;
  // Something that takes no writes and gives no bytes: a directory opened
  // for reading only.
  virtual int OpenInert(FileHandle* file) = 0;
  // Gives a closed standard stream the open file, which is then closed.
  virtual int FillStandardStream(int stream, FileHandle* file) = 0;
  // Each of the signals (POSIX) or console events (Windows) whose default
  // ends the process and that it may catch, and whose cause is among the
  // bits of causes (CauseBit), with what it stands for and whether it was
  // ignored when the process started, is given to plan, and from then on is
  // as plan says; a caught one has on_signal called, with the others held
  // back meanwhile. None arrives while this runs: one that comes meanwhile
  // is taken as planned.
  virtual void PlanEndingSignals(uint32_t causes, SignalPlan (*plan)(const EndingSignal&),
                                 void (*on_signal)()) = 0;
  // Holds back every signal that can be held, or lets them through again as
  // they were: one that comes meanwhile takes effect then. Nothing where the
  // system has no signals to hold (Windows's console events come on a thread
  // of their own).
  virtual void HoldSignals(bool hold) = 0;
  [[noreturn]] virtual void EndProcess(int status) = 0;
};

// The characters that the bytes of a name stand for, where the system's
// names are Unicode (Windows): the program's character set, given to the
// port as data (cp437.cpp) so that the port has none of its own. The bytes
// below 0x20 stand for the control characters themselves.
extern const std::array<char16_t, 256> kNameCharacters;

// The platform the program runs on. The program links src/system.cpp, which
// gives the system's own; test builds link one that wraps it.
Platform& System();
// This system's own implementation.
Platform& NativeSystem();

// The error numbers that the portable code gives itself and tells apart, as
// the system it runs on numbers them: asked of System(), so that a test can
// run the portable code on one system with another's numbers.
namespace errors {
inline int Invalid() { return System().Errors().Invalid; }
// A call the system does not have.
inline int NoSuchCall() { return System().Errors().NoSuchCall; }
inline int AccessDenied() { return System().Errors().AccessDenied; }
inline int NotPermitted() { return System().Errors().NotPermitted; }
inline int Exists() { return System().Errors().Exists; }
inline int NotSupported() { return System().Errors().NotSupported; }
inline int NoMemory() { return System().Errors().NoMemory; }
// More than the program can hold, though memory is not the limit.
inline int TooLarge() { return System().Errors().TooLarge; }
inline int IsDirectory() { return System().Errors().IsDirectory; }
inline int NotFound() { return System().Errors().NotFound; }
// A file that another took the place of between a check and its use.
inline int Changed() { return System().Errors().Changed; }
// A file another program holds open in a way that refuses the call.
inline int InUse() { return System().Errors().InUse; }
// An extended attribute that is not there.
inline int NoSuchAttribute() { return System().Errors().NoSuchAttribute; }
// A path whose directory is not there, as DOS reports a stored path that
// leads nowhere.
inline int PathNotFound() { return System().Errors().PathNotFound; }
}  // namespace errors

}  // namespace quendril
