// The program against DOSBox itself, run headless: DOSBox's short names for
// long host names (a folder of long names is mounted as drive C, DOSBox
// lists it into a file, and every alias it shows must lead the program to the
// same entry), and the drives a DOSBox configuration mounts (DOSBox marks
// each drive it has, and the program given the same configuration must find
// every one where DOSBox put it, and its bulletin where DOS then reads it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "boardpath.h"
#include "dosboxconf.h"
#include "harness.h"

namespace quendril {
namespace {

namespace fs = std::filesystem;

struct Listed {
  std::string Name;  // as DOS shows it, "RENEGA~1" or "VERYLO~1.TXT"
  size_t Size = 0;
};

// The entries of a DIR listing: name, extension and size in bytes.
std::vector<Listed> ReadListing(const fs::path& file) {
  std::vector<Listed> entries;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 14 || line[0] == ' ' || line.find("<DIR>") != std::string::npos) continue;
    std::string name = line.substr(0, 8);
    std::string extension = line.substr(9, 3);
    name.erase(name.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    std::istringstream rest(line.substr(12));
    Listed entry;
    if (!(rest >> entry.Size) || name.empty()) continue;
    entry.Name = extension.empty() ? name : name + "." + extension;
    entries.push_back(entry);
  }
  return entries;
}

bool HaveDosBox() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

// Runs DOSBox headless in a folder on a configuration whose [autoexec]
// section ends in the given lines.
int RunDosBox(const fs::path& folder, const std::string& autoexec, const std::string& env = {}) {
  const fs::path conf = folder / "dosbox.conf";
  harness::WriteFile(
      conf, "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[autoexec]\n" + autoexec + "exit\n");
  const std::string command = "cd '" + folder.string() + "' && " + env +
                              " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox "
                              "-conf dosbox.conf -noconsole >/dev/null 2>&1";
  return std::system(command.c_str());
}

TEST(DosBox, EveryAliasItShowsLeadsToTheSameEntry) {
  if (!HaveDosBox()) {
    GTEST_SKIP() << "skipped: dosbox is not installed (make test installs it as root)";
  }
  harness::ScratchDir dir;
  const fs::path drive = dir.Path() / "c";
  fs::create_directories(drive / "LONG");
  // Each name has a prefix of its own, so each alias stands for one name,
  // except the three Renegade ones, whose numbers only DOSBox's reading
  // order decides.
  const std::vector<std::string> unique = {"Long Misc Folder",
                                           "MixedCase.Dat",
                                           "ab.text",
                                           "my.long.name.txt",
                                           ".hidden",
                                           "e=mc2 long",
                                           "Verylongname.text",
                                           "x+y=z.long",
                                           "dot.end.",
                                           "a.bcde",
                                           "tilde~name",
                                           "two  spaces",
                                           "a.b.c",
                                           "lower",
                                           "1234567890"};
  const std::vector<std::string> shared = {"Renegade BBS", "RenegadeData", "Renegade Backup"};
  std::map<size_t, std::string> by_size;
  size_t size = 1;
  for (const auto* names : {&unique, &shared}) {
    for (const std::string& name : *names) {
      harness::WriteFile(drive / "LONG" / name, std::string(size, 'x'));
      by_size[size++] = name;
    }
  }
  const fs::path conf = dir.Path() / "dosbox.conf";
  harness::WriteFile(conf, "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[autoexec]\nmount c \"" +
                               drive.string() + "\"\nc:\ndir C:\\LONG > C:\\OUT.TXT\nexit\n");
  const std::string command =
      "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf '" + conf.string() +
      "' -noconsole >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto listed = ReadListing(drive / "OUT.TXT");
  ASSERT_EQ(listed.size(), unique.size() + shared.size());

  const std::string root = drive.string();
  DriveMap drives({root, root, [root](char letter) -> std::optional<std::string> {
                     if (letter == 'C') return root;
                     return std::nullopt;
                   }});
  for (const Listed& entry : listed) {
    SCOPED_TRACE(entry.Name);
    const std::string& long_name = by_size.at(entry.Size);
    const HostPath path = drives.FindFile("C:\\LONG\\", entry.Name);
    if (std::find(shared.begin(), shared.end(), long_name) != shared.end()) {
      EXPECT_EQ(path.Problem, PathProblem::Ambiguous);
      EXPECT_NE(path.Why.find(long_name), std::string::npos) << path.Why;
    } else {
      ASSERT_TRUE(path.Found) << path.Why;
      EXPECT_EQ(fs::path(path.Host).filename(), long_name);
    }
  }
}

// The drives of "mount" as DOSBox lists them: "C      local directory /srv/dos/".
std::set<char> ListedLocalDrives(const fs::path& listing) {
  std::set<char> letters;
  std::istringstream lines(harness::ReadFile(listing));
  std::string line;
  while (std::getline(lines, line)) {
    // The rule under the heading fills its 80 columns, so the first drive
    // follows it on the same line.
    line.erase(0, line.find_first_not_of('-'));
    if (line.size() > 7 && line[0] >= 'A' && line[0] <= 'Z' && line[1] == ' ' &&
        line.find("local directory") != std::string::npos) {
      letters.insert(line[0]);
    }
  }
  return letters;
}

TEST(DosBox, ItsDrivesAreTheProgramsAndTheBulletinLandsWhereDosReadsIt) {
  if (!HaveDosBox()) {
    GTEST_SKIP() << "skipped: dosbox is not installed (make test installs it as root)";
  }
  harness::ScratchDir dir;
  const fs::path top = dir.Path();
  fixture::LayOut(fixture::Parse("bbsdir RG/\ndatadir C:\\RG\\DATA\\\n"
                                 "bulletindir D:\\MISC\\\nuser 0 1 2 3 Night Owl\n"),
                  top / "c");
  for (const char* folder : {"home/dos", "space dir", "gone", "out"}) {
    fs::create_directories(top / folder);
  }
  // Each line tries one rule of DOSBox's: a relative path, a quoted one with
  // a blank, ~, the first mount of a letter holding, an unmount, the switches
  // in either case, a section DOSBox does not know, and mounts it refuses or
  // that are no folders of a board.
  const std::string t = top.string();
  std::string mounts =
      "mount c c\n"
      "mount d " +
      t +
      "/nowhere\n"
      "MOUNT D: \"" +
      t +
      "/c/D-drive\"\n"
      "mount d " +
      t +
      "/out\n"
      "mount -t cdrom e " +
      t +
      "/c\n"
      "mount f ~/dos\n"
      "mount g " +
      t +
      "/gone\n"
      "mount -u g\n"
      "mount -t Dir h " +
      t +
      "/c\n"
      "mount -T dir i \"" +
      t +
      "/space dir\" -label spaced\n"
      "[mine]\n"
      "@mount j " +
      t +
      "/out > nul\n"
      "mount -label no k " +
      t +
      "/out\n"
      "mount y " +
      t + "/out\n";
  std::string marks;
  for (char letter = 'A'; letter <= 'Y'; ++letter) {
    marks += std::string("echo ") + letter + " > " + letter + ":\\DRIVE_" + letter + ".TXT\n";
  }
  const std::string home = "HOME='" + (top / "home").string() + "'";
  ASSERT_EQ(RunDosBox(top, mounts + marks + "mount > y:\\LIST.TXT\n", home), 0);
  const std::set<char> listed = ListedLocalDrives(top / "out" / "LIST.TXT");
  ASSERT_EQ(listed, (std::set<char>{'C', 'D', 'F', 'I', 'J', 'Y'}));

  const char* saved_home = std::getenv("HOME");
  const std::string kept_home = saved_home ? saved_home : "";
  ::setenv("HOME", (top / "home").c_str(), 1);
  DosBoxDrives drives;
  const int read = ReadDosBoxConfig((top / "dosbox.conf").string(), &drives);
  saved_home ? ::setenv("HOME", kept_home.c_str(), 1) : ::unsetenv("HOME");
  ASSERT_EQ(read, 0);
  for (char letter = 'A'; letter <= 'Y'; ++letter) {
    SCOPED_TRACE(std::string(1, letter) + ":");
    const auto root = drives.RootOf(letter);
    ASSERT_EQ(root.has_value(), listed.count(letter) == 1);
    if (root) {
      EXPECT_TRUE(fs::exists(fs::path(*root) / ("DRIVE_" + std::string(1, letter) + ".TXT")))
          << *root;
    }
  }
  // The mounts DOSBox refused or that hold no board, each with its word.
  EXPECT_EQ(drives.Notes.size(), 5u) << ::testing::PrintToString(drives.Notes);

  dir.HandOver();
  harness::RunOptions options;
  options.Args = {"--dosbox", (top / "dosbox.conf").string()};
  const auto run = harness::Run(top / "c" / "RG", options);
  ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
  const std::string bulletin = harness::ReadFile(top / "c" / "D-drive" / "MISC" / "QUENDRIL.ASC");
  ASSERT_EQ(bulletin.size(), 2045u);
  ASSERT_EQ(RunDosBox(top, mounts + "copy D:\\MISC\\QUENDRIL.ASC Y:\\SEEN.ASC\n", home), 0);
  EXPECT_EQ(harness::ReadFile(top / "out" / "SEEN.ASC"), bulletin);
}

}  // namespace
}  // namespace quendril
