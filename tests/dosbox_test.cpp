// DOSBox's short names for long host names, as DOSBox itself shows them: a
// folder of long names is mounted as drive C, DOSBox lists it into a file,
// and every alias it shows must lead the program to the same entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "boardpath.h"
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

TEST(DosBox, EveryAliasItShowsLeadsToTheSameEntry) {
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) {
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

}  // namespace
}  // namespace quendril
