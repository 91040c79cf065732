/*
 * Puts a layer between the program and an inner platform that can make a chosen call fail, come up
 * short, or set off a signal or an action. Plans are parsed into maps keyed by operation and file,
 * then by the number of the call. A call that can be planned goes through Before, which records
 * and counts it, runs what is due and returns a code; the method then returns that error or calls
 * the inner platform. Handles get names when opened, so that later calls on them can be matched.
 * PlanFaults also clears numbered actions and alterations, so set those after it.
 */
#include "test_platform.h"

#include <signal.h>
#ifdef __linux__
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quendril::testing {
namespace {

// Negative, so that Planned does not return it as an error, and above kSignalBase, so that Before
// does not take it for a signal.
constexpr int kControlC = -2;
// Planned signals are kept as -100 - N.
constexpr int kSignalBase = -100;

// Turns the last field of a plan into one number: errors stay positive, while signals go to -100
// and below. "sig9" gives -100 - 9 = -109, and Before gets the 9 back as -100 - (-109). Text that
// is none of the words and does not start with a number makes std::stoi throw.
int CodeOf(const std::string& code) {
  if (code == "short") return TestPlatform::kShort;
  if (code == "ctrl-c") return kControlC;
  if (code == "term") return kSignalBase - SIGTERM;
  if (code.rfind("sig", 0) == 0) return kSignalBase - std::stoi(code.substr(3));
  return std::stoi(code);
}

// The console's Ctrl-C reaches the handlers on a thread of its own; the run
// waits here for it to end the process.
void SendControlC() {
#ifdef _WIN32
  ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  ::Sleep(5000);
#endif
}

// A planned failure, or the call itself.
template <typename Call>
int Planned(int code, Call call) {
  // Only a positive code replaces the call. Zero means nothing was planned, and a negative one,
  // such as kShort, still lets the real call run, which is what the short reads depend on.
  return code > 0 ? code : call();
}

// A write planned to store half of what it is given reports what it stored,
// and the portable code makes of it what it makes of a short write.
template <typename Write>
int PlannedWrite(int code, size_t size, Write write) {
  // Half is rounded down, so 9 bytes become 4 and a single byte becomes a write of none.
  if (code == TestPlatform::kShort) return write(size / 2);
  return code > 0 ? code : write(size);
}

// The console's cells, whose drawing can be planned to fail as the bytes to
// a terminal can: each drawing is one flush of the screen.
class PlannedConsole final : public ConsoleCells {
 public:
  // Takes over the inner console but only refers to the platform, which must outlive this object.
  PlannedConsole(TestPlatform& platform, std::unique_ptr<ConsoleCells> inner)
      : platform_(platform), inner_(std::move(inner)) {}
  int State(int* left, int* top, uint16_t* attribute) override {
    return inner_->State(left, top, attribute);
  }
  int Draw(const ConsoleStep* steps, size_t count) override {
    // Uses the same operation name as WriteTerminal, so drawings and terminal writes share one
    // count. The steps are drawn even when a failure is planned: the caller is told of an error
    // after the screen has changed.
    const int code = platform_.Before("console", "");
    const int drawn = inner_->Draw(steps, count);
    return code > 0 ? code : drawn;
  }

 private:
  TestPlatform& platform_;
  std::unique_ptr<ConsoleCells> inner_;
};

}  // namespace

// Cuts at either kind of slash, so plans name a file the same way under both systems' rules. A
// path that ends in a slash gives an empty name, which matches only plans for any file.
std::string LastPart(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Starts afresh from a comma-separated list of "operation[@file]:number:code". The counts go back
// to zero, so numbers in the new plans count from here. One-time actions from OnCall and the
// record of calls are kept.
void TestPlatform::PlanFaults(const std::string& list) {
  planned_.clear();
  counted_.clear();
  actions_.clear();
  alterations_.clear();
  owners_known_ = true;
  for (size_t start = 0; start < list.size();) {
    // Without another comma find gives npos, and the minimum turns that into the end of the list;
    // start then passes the size and the loop ends. An empty item, as between two commas, has no
    // colon and is ignored by Plan.
    const size_t end = std::min(list.find(',', start), list.size());
    Plan(list.substr(start, end - start));
    start = end + 1;
  }
}

// Empties only the record of calls. The counts and plans go on, so a fault planned for the third
// call still counts those made before this.
void TestPlatform::Forget() { calls_.clear(); }

// Reads "operation[@file]=a=b" and arranges for paths a and b to change places just before the
// next matching call. A plan without two equals signs is ignored.
void TestPlatform::PlanExchange(const std::string& plan) {
  const size_t first = plan.find('='), second = plan.find('=', first + 1);
  if (first == std::string::npos || second == std::string::npos) return;
  std::string op = plan.substr(0, first), file;
  if (const size_t at = op.find('@'); at != std::string::npos) {
    file = op.substr(at + 1);
    op.resize(at);
  }
  const std::string a = plan.substr(first + 1, second - first - 1), b = plan.substr(second + 1);
  // The strings are captured by value because the action runs long after this method's locals are
  // gone. The swap is one atomic step on Linux, so neither path is missing at any moment; its
  // result is not looked at. Elsewhere the action does nothing.
  OnCall(op, file, [a, b] {
#ifdef __linux__
    ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
#endif
  });
}

// Arms an action for the next matching call only, whatever its number. An empty file matches the
// operation on any file, and a second action for the same pair replaces the first.
void TestPlatform::OnCall(const std::string& op, const std::string& file,
                          std::function<void()> action) {
  once_actions_[{op, file}] = std::move(action);
}

// Unlike OnCall, this waits for call number n, counted from 1 since the last PlanFaults, and
// several numbers can be set for the same operation and file.
void TestPlatform::BeforeCall(const std::string& op, const std::string& file, long n,
                              std::function<void()> action) {
  actions_[{op, file}][n] = std::move(action);
}

// Lets a test change the bytes that the nth ReadAt of a file brought back, as if the file had held
// something else. ReadSome does not look at these.
void TestPlatform::AlterRead(const std::string& file, long n,
                             std::function<void(uint8_t* data, size_t got)> alter) {
  alterations_[file][n] = std::move(alter);
}

// Splits one item at its first two colons. "create-unnamed:1:95" makes the first such call return
// 95; "write@new:2:short" halves the second write to the handle named "new". An item with fewer
// than two colons is dropped without a word.
void TestPlatform::Plan(const std::string& item) {
  const size_t a = item.find(':');
  const size_t b = item.find(':', a + 1);
  if (a == std::string::npos || b == std::string::npos) return;
  std::string op = item.substr(0, a), file;
  if (const size_t at = op.find('@'); at != std::string::npos) {
    file = op.substr(at + 1);
    op.resize(at);
  }
  // Numbers start at 1, as Count raises the count before looking it up, so a plan for call 0 never
  // fires. A later item for the same call replaces the earlier one.
  planned_[{op, file}][std::stol(item.substr(a + 1, b - a - 1))] = CodeOf(item.substr(b + 1));
}

// Every call counts for the operation on any file, and for its own file.
int TestPlatform::Count(const std::string& op, const std::string& file) {
  const std::pair<std::string, std::string> key{op, file};
  // Raised before the action runs, so calls that the action itself makes through this platform get
  // later numbers and cannot set it off again.
  const long number = ++counted_[key];
  if (const auto actions = actions_.find(key); actions != actions_.end()) {
    if (const auto action = actions->second.find(number); action != actions->second.end()) {
      action->second();
    }
  }
  const auto plan = planned_.find(key);
  // Zero stands for no plan, so a plan whose code is 0 has no effect either.
  if (plan == planned_.end()) return 0;
  const auto code = plan->second.find(number);
  return code == plan->second.end() ? 0 : code->second;
}

// The gate for calls that can be planned. One-time actions run first, then the numbered actions
// and the plan lookup in Count. The result is 0 to go on, a positive error to report, or kShort,
// which only the reads and writes act on.
int TestPlatform::Before(const char* op, const std::string& file) {
  // Recorded before anything can fail, so a call that is made to fail is in the record too, as
  // "operation" or "operation file".
  calls_.push_back(file.empty() ? std::string(op) : std::string(op) + " " + file);
  // The action for this very file comes before the one for any file, and a single call can set off
  // both.
  for (const std::string& key : {file, std::string()}) {
    const auto action = once_actions_.find({op, key});
    if (action == once_actions_.end()) continue;
    // Moved out and erased before it runs, so an action that makes the same call again does not
    // start itself over, and one that arms a new action is not undone by the erase.
    const std::function<void()> once = std::move(action->second);
    once_actions_.erase(action);
    once();
  }
  int code = Count(op, "");
  // Looked up only when the plan for any file gave nothing. A call that such a plan hits therefore
  // does not advance the file's own count: with "read:1:5", the first read of a file fails and its
  // second is number 1 for that file.
  if (!file.empty() && code == 0) code = Count(op, file);
  if (code <= kSignalBase) {
    ::raise(kSignalBase - code);
    // If the signal's handler returns or the signal is ignored, the call goes on as though nothing
    // had been planned.
    return 0;
  }
  if (code == kControlC) {
    SendControlC();
    return 0;
  }
  return code;
}

// Hides the owner and group when the test has said that owners are not known. It touches info only
// after success, since a failed call may have left it unfilled.
int TestPlatform::Owned(FileInfo* info, int code) const {
  if (!owners_known_ && code == 0) info->Owner = info->Group = kNobodysOwner;
  return code;
}

// A handle that was never named gives the empty string, which is also the key for any file.
std::string TestPlatform::NameOf(FileHandle file) const {
  const auto found = names_.find(file.Native);
  return found == names_.end() ? "" : found->second;
}

const ErrorNumbers& TestPlatform::Errors() { return inner_->Errors(); }

int TestPlatform::OpenForReading(const std::string& path, FileHandle* file) {
  const int code = Planned(Before("open-read", LastPart(path)),
                           [&] { return inner_->OpenForReading(path, file); });
  // Named only after success, since a failed open leaves no handle to name. The other opening
  // calls below keep to the same rule.
  if (code == 0) Name(*file, LastPart(path));
  return code;
}
// A read planned to come up short asks the system for half of what it is
// asked for, as a read of a pipe or a network share may come back.
size_t PlannedReadSize(int code, size_t size) {
  // A read of one byte stays whole: half of it would be none, and a count of zero reads as the end
  // of the file.
  return code == TestPlatform::kShort && size > 1 ? size / 2 : size;
}
int TestPlatform::ReadSome(FileHandle file, void* data, size_t size, size_t* got) {
  const int planned = Before("read", file);
  return Planned(planned,
                 [&] { return inner_->ReadSome(file, data, PlannedReadSize(planned, size), got); });
}
int TestPlatform::ReadAt(FileHandle file, int64_t offset, void* data, size_t size, size_t* got) {
  const int planned = Before("read-at", file);
  const int code = Planned(planned, [&] {
    return inner_->ReadAt(file, offset, data, PlannedReadSize(planned, size), got);
  });
  // Alterations come after a successful read and get the true number of bytes in got, which a
  // short read makes smaller than the size asked for.
  const auto alterations = alterations_.find(NameOf(file));
  if (code != 0 || alterations == alterations_.end()) return code;
  // Before has already counted this read, so the count is its own number, and an alteration set
  // for 1 changes the first.
  const auto alter = alterations->second.find(counted_[{"read-at", NameOf(file)}]);
  if (alter != alterations->second.end()) alter->second(static_cast<uint8_t*>(data), *got);
  return 0;
}
void TestPlatform::PrepareForWriting(void* data, size_t size) {
  inner_->PrepareForWriting(data, size);
}

int TestPlatform::SizeOf(FileHandle file, int64_t* size) {
  return Planned(Before("size", file), [&] { return inner_->SizeOf(file, size); });
}
int TestPlatform::InfoOfOpen(FileHandle file, FileInfo* info) {
  return Owned(info, Planned(Before("info", file), [&] { return inner_->InfoOfOpen(file, info); }));
}
int TestPlatform::CloseFile(FileHandle* file) {
  // The file is closed all the same, as by a close that fails.
  const int code = Before("close", *file);
  // The real close runs whatever was planned, unlike the calls that go through Planned; otherwise
  // a planned failure would leave the descriptor open and, with it, any lock it holds.
  const int closed = inner_->CloseFile(file);
  return code > 0 ? code : closed;
}
int TestPlatform::InfoOf(const std::string& path, bool follow_links, FileInfo* info) {
  // Owned sits inside the call here, so a planned failure leaves info alone. InfoAt uses the same
  // operation name, so a plan counts lookups by path and by held directory in one sequence.
  return Planned(Before("path-info", LastPart(path)),
                 [&] { return Owned(info, inner_->InfoOf(path, follow_links, info)); });
}
int TestPlatform::ResolvedPath(const std::string& path, std::string* resolved) {
  return Planned(Before("resolve", LastPart(path)),
                 [&] { return inner_->ResolvedPath(path, resolved); });
}
int TestPlatform::ReadLink(const std::string& path, std::string* target) {
  return Planned(Before("readlink", LastPart(path)),
                 [&] { return inner_->ReadLink(path, target); });
}
int TestPlatform::ListDirectory(const std::string& directory, std::vector<std::string>* names) {
  return Planned(Before("list", LastPart(directory)),
                 [&] { return inner_->ListDirectory(directory, names); });
}
int TestPlatform::HoldDirectory(const std::string& path, FileHandle* directory) {
  const int code = Planned(Before("hold", LastPart(path)),
                           [&] { return inner_->HoldDirectory(path, directory); });
  if (code == 0) Name(*directory, LastPart(path));
  return code;
}
int TestPlatform::HoldDirectoryAt(FileHandle directory, const std::string& name, FileHandle* held) {
  // Counted together with HoldDirectory, under the name it is given rather than a full path.
  const int code =
      Planned(Before("hold", name), [&] { return inner_->HoldDirectoryAt(directory, name, held); });
  if (code == 0) Name(*held, name);
  return code;
}
int TestPlatform::PathOfHeld(FileHandle directory, std::string* path) {
  return Planned(Before("held-path", directory),
                 [&] { return inner_->PathOfHeld(directory, path); });
}
int TestPlatform::InfoAt(FileHandle directory, const std::string& name, FileInfo* info) {
  return Planned(Before("path-info", name),
                 [&] { return Owned(info, inner_->InfoAt(directory, name, info)); });
}
int TestPlatform::ReadLinkAt(FileHandle directory, const std::string& name, std::string* target,
                             FileInfo* link) {
  return Planned(Before("readlink", name),
                 [&] { return Owned(link, inner_->ReadLinkAt(directory, name, target, link)); });
}
int TestPlatform::ListHeld(FileHandle directory, std::vector<std::string>* names) {
  return Planned(Before("list", directory), [&] { return inner_->ListHeld(directory, names); });
}
int TestPlatform::OpenForReadingAt(FileHandle directory, const std::string& name,
                                   FileHandle* file) {
  const int code = Planned(Before("open-read", name),
                           [&] { return inner_->OpenForReadingAt(directory, name, file); });
  if (code == 0) Name(*file, name);
  return code;
}
int TestPlatform::OpenForWritingAt(FileHandle directory, const std::string& name,
                                   FileHandle* file) {
  const int code = Planned(Before("open-write", name),
                           [&] { return inner_->OpenForWritingAt(directory, name, file); });
  if (code == 0) Name(*file, name);
  return code;
}
int TestPlatform::CreateUnnamedIn(FileHandle directory, FileHandle* file) {
  const int code = Planned(Before("create-unnamed", ""),
                           [&] { return inner_->CreateUnnamedIn(directory, file); });
  // Both ways of making a new file call its handle "new", so a plan can pick out its later writes
  // and syncs without knowing a temporary name. The creation itself is counted with no file, so
  // only a plan without "@file" can hit it.
  if (code == 0) Name(*file, "new");
  return code;
}
int TestPlatform::CreateExclusiveAt(FileHandle directory, const std::string& name,
                                    FileHandle* file) {
  const int code = Planned(Before("create", ""),
                           [&] { return inner_->CreateExclusiveAt(directory, name, file); });
  if (code == 0) Name(*file, "new");
  return code;
}
int TestPlatform::GiveNameAt(FileHandle file, FileHandle directory, const std::string& name) {
  // Counted under the handle's name, not the name being given: for a file just created, that is
  // "new".
  return Planned(Before("name", file), [&] { return inner_->GiveNameAt(file, directory, name); });
}
int TestPlatform::RenameAt(FileHandle from_directory, const std::string& from,
                           FileHandle to_directory, const std::string& to) {
  // Matched by the name the file goes to, as the name it comes from may be a temporary one that no
  // plan could give beforehand.
  return Planned(Before("replace", to),
                 [&] { return inner_->RenameAt(from_directory, from, to_directory, to); });
}
int TestPlatform::RemoveAt(FileHandle directory, const std::string& name) {
  return Planned(Before("remove", name), [&] { return inner_->RemoveAt(directory, name); });
}
// A signal handler's call: nothing that allocates.
void TestPlatform::RemoveAtFromSignal(FileHandle directory, const char* name) {
  // Goes round Before, whose strings and maps would allocate, so this removal is neither recorded
  // nor open to planning.
  inner_->RemoveAtFromSignal(directory, name);
}
int TestPlatform::SyncHeld(FileHandle directory) {
  return Planned(Before("sync-dir", directory), [&] { return inner_->SyncHeld(directory); });
}
int TestPlatform::WriteSome(FileHandle file, const char* data, size_t size, size_t* put) {
  // The inner call sets put to what it stored of the reduced part, so the caller sees an honest
  // count and can carry on from there.
  return PlannedWrite(Before("write", file), size,
                      [&](size_t part) { return inner_->WriteSome(file, data, part, put); });
}
int TestPlatform::WriteAt(FileHandle file, int64_t offset, const char* data, size_t size,
                          size_t* put) {
  return PlannedWrite(Before("overwrite", file), size,
                      [&](size_t part) { return inner_->WriteAt(file, offset, data, part, put); });
}
int TestPlatform::Truncate(FileHandle file, int64_t size) {
  return Planned(Before("truncate", file), [&] { return inner_->Truncate(file, size); });
}
int TestPlatform::Reserve(FileHandle file, int64_t size) {
  return Planned(Before("reserve", file), [&] { return inner_->Reserve(file, size); });
}
int TestPlatform::SyncFile(FileHandle file) {
  return Planned(Before("sync", file), [&] { return inner_->SyncFile(file); });
}
int TestPlatform::GiveModeOf(FileHandle file, const FileInfo& old) {
  return Planned(Before("mode", file), [&] { return inner_->GiveModeOf(file, old); });
}
int TestPlatform::GiveOwner(FileHandle file, uint32_t owner, uint32_t group) {
  return Planned(Before("owner", file), [&] { return inner_->GiveOwner(file, owner, group); });
}
int TestPlatform::ExtendedAttributeNames(FileHandle file, std::vector<std::string>* names) {
  return Planned(Before("attributes", file),
                 [&] { return inner_->ExtendedAttributeNames(file, names); });
}
// Each attribute is named by its own name, so that a plan can fail the copy
// of one alone: "write-attribute@system.posix_acl_access:1:95".
int TestPlatform::ReadExtendedAttribute(FileHandle file, const std::string& name,
                                        std::string* value) {
  return Planned(Before("read-attribute", name),
                 [&] { return inner_->ReadExtendedAttribute(file, name, value); });
}
int TestPlatform::WriteExtendedAttribute(FileHandle file, const std::string& name,
                                         const std::string& value) {
  return Planned(Before("write-attribute", name),
                 [&] { return inner_->WriteExtendedAttribute(file, name, value); });
}
int TestPlatform::TryLock(FileHandle file, bool* taken) {
  return Planned(Before("lock", file), [&] { return inner_->TryLock(file, taken); });
}
int TestPlatform::CurrentDirectory(std::string* path) {
  return Planned(Before("cwd", ""), [&] { return inner_->CurrentDirectory(path); });
}
int TestPlatform::ChangeDirectory(const std::string& path) {
  // Matched by the whole path as given, not by its last part.
  return Planned(Before("chdir", path), [&] { return inner_->ChangeDirectory(path); });
}
// The test can take this knowledge away but cannot add it where the inner platform has none.
bool TestPlatform::OwnersAreKnown() { return owners_known_ && inner_->OwnersAreKnown(); }
// With owners hidden the user is given as 0, whoever really runs the test.
uint32_t TestPlatform::CurrentUser() { return owners_known_ ? inner_->CurrentUser() : 0; }
int TestPlatform::ActAs(uint32_t user, uint32_t group_if_unknown) {
  return Planned(Before("act-as", ""), [&] { return inner_->ActAs(user, group_if_unknown); });
}
int TestPlatform::RandomBytes(uint8_t* data, size_t size) {
  return Planned(Before("random", ""), [&] { return inner_->RandomBytes(data, size); });
}
std::string TestPlatform::ErrorText(int code) { return inner_->ErrorText(code); }
bool TestPlatform::DriveLettersAreNative() { return inner_->DriveLettersAreNative(); }
bool TestPlatform::OpenFilesBlockReplacement() { return inner_->OpenFilesBlockReplacement(); }
void TestPlatform::Pause(int milliseconds) {
  // Recorded so that a test can see the wait, but not counted, so a pause can be neither planned
  // to fail nor given an action.
  calls_.push_back("pause");
  inner_->Pause(milliseconds);
}

TerminalFacts TestPlatform::OpenTerminal() { return inner_->OpenTerminal(); }
TerminalFacts TestPlatform::StandardOutputTerminal() { return inner_->StandardOutputTerminal(); }
bool TestPlatform::StandardErrorIsTheTerminal() { return inner_->StandardErrorIsTheTerminal(); }

int TestPlatform::InfoOfStandardError(FileInfo* info, bool* terminal) {
  return inner_->InfoOfStandardError(info, terminal);
}

bool TestPlatform::EnvironmentVariable(const std::string& name, std::string* value) {
  return inner_->EnvironmentVariable(name, value);
}

int64_t TestPlatform::Now(int* minutes_east) { return inner_->Now(minutes_east); }
// Shares the operation "console" with the drawing of cells, so one plan serves whichever way the
// screen is written.
int TestPlatform::WriteTerminal(FileHandle terminal, std::string_view bytes) {
  const int code = Before("console", "");
  if (code == kShort) {
    // Sends the first half and then reports success, as there is no count to hand back: the caller
    // cannot tell that the rest is missing. The inner result is dropped.
    inner_->WriteTerminal(terminal, bytes.substr(0, bytes.size() / 2));
    return 0;
  }
  return code > 0 ? code : inner_->WriteTerminal(terminal, bytes);
}
bool TestPlatform::TerminalIsGone(int code) { return inner_->TerminalIsGone(code); }
std::unique_ptr<ConsoleCells> TestPlatform::ConsoleOf(FileHandle terminal) {
  auto inner = inner_->ConsoleOf(terminal);
  // No console is passed on as null, not wrapped, so the caller can still tell that there is none.
  if (inner == nullptr) return nullptr;
  return std::make_unique<PlannedConsole>(*this, std::move(inner));
}

int TestPlatform::RestrictTo(const std::vector<FenceRule>& rules, FenceStep* step) {
  // The code is not used, so a planned error does not stop the fence; an action or a signal
  // planned for this point still takes effect.
  Before("fence", "");
  const int restricted = inner_->RestrictTo(rules, step);
  // When the variable names a path, the run tries to create things there right after the fence is
  // set and reports how each attempt went. This happens whether or not the restriction succeeded,
  // so the output shows what is really allowed.
  if (const char* outside = std::getenv("QUENDRIL_PROBE_OUTSIDE")) {
    errno = 0;
    std::FILE* file = std::fopen(outside, "w");
    // Taken before the file is closed, which could change errno. Zero means that the file could be
    // opened for writing.
    const int code = file == nullptr ? errno : 0;
    if (file != nullptr) std::fclose(file);
    std::string line = "probe: " + std::to_string(code);
#ifdef __linux__
    // And the other kinds of entry a run could make there.
    const std::string at(outside);
    // The attempt is made while the argument is worked out, so errno still belongs to it when it
    // is read here. Each entry has an ending of its own, so one that succeeds does not get in the
    // way of the next.
    const auto tried = [](int result) { return result == 0 ? 0 : errno; };
    line += ", folder " + std::to_string(tried(::mkdir((at + ".dir").c_str(), 0755)));
    line += ", link " + std::to_string(tried(::symlink("/", (at + ".lnk").c_str())));
    line += ", fifo " + std::to_string(tried(::mkfifo((at + ".fifo").c_str(), 0644)));
#endif
    // Written through the inner platform, so the probe's line does not show up as a call of the
    // program's own.
    inner_->WriteStandardError(line + "\n");
  }
  return restricted;
}

int TestPlatform::WriteStandardOutput(std::string_view text) {
  return inner_->WriteStandardOutput(text);
}
int TestPlatform::WriteStandardError(std::string_view text) {
  return inner_->WriteStandardError(text);
}
std::string_view TestPlatform::LineEnd() { return inner_->LineEnd(); }
void TestPlatform::UseBinaryStandardOutput() { inner_->UseBinaryStandardOutput(); }
bool TestPlatform::StandardStreamIsClosed(int stream) {
  return inner_->StandardStreamIsClosed(stream);
}
int TestPlatform::OpenNullDevice(bool for_reading, FileHandle* file) {
  // This call and the two after it are counted without a file, so plans for them take no "@file".
  return Planned(Before("null", ""), [&] { return inner_->OpenNullDevice(for_reading, file); });
}
int TestPlatform::OpenInert(FileHandle* file) {
  return Planned(Before("inert", ""), [&] { return inner_->OpenInert(file); });
}
int TestPlatform::FillStandardStream(int stream, FileHandle* file) {
  return Planned(Before("fill", ""), [&] { return inner_->FillStandardStream(stream, file); });
}
void TestPlatform::PlanEndingSignals(uint32_t causes, SignalPlan (*plan)(const EndingSignal&),
                                     void (*on_signal)()) {
  // The handlers are set on the inner platform itself, so signals raised by Before meet the same
  // handling as real ones.
  inner_->PlanEndingSignals(causes, plan, on_signal);
}
void TestPlatform::HoldSignals(bool hold) { inner_->HoldSignals(hold); }
void TestPlatform::EndProcess(int status) {
  inner_->EndProcess(status);
  // Reached only if the inner call comes back; the process must not run on after being told to
  // end.
  std::abort();
}

}  // namespace quendril::testing
