// A DOSBox configuration's drives, as DOSBox 0.74 reads its [autoexec]
// section and runs its mount lines (tests/dosbox_test.cpp checks the same
// lines against DOSBox itself).
#include "dosboxconf.h"

#include <gtest/gtest.h>

#include <set>

namespace quendril {
namespace {

// The host's folders; "/home/owl/file" is a file.
DosBoxHost Host() {
  static const std::set<std::string> folders = {
      "/srv/dos", "/srv/dos d", "/conf/rel", "/home/owl/dos", "/", "/home/owl", "/srv/~x"};
  DosBoxHost host;
  host.Base = "/conf";
  host.Home = "/home/owl";
  host.Exists = [](const std::string& path) {
    return folders.count(path) > 0 || path == "/home/owl/file";
  };
  host.IsDirectory = [](const std::string& path) { return folders.count(path) > 0; };
  return host;
}

std::string Shown(const DosBoxDrives& drives) {
  std::string shown;
  for (const DosBoxDrive& drive : drives.Drives) {
    shown += (shown.empty() ? "" : " ") + std::string(1, drive.Letter) + "=" + drive.Root;
  }
  return shown;
}

TEST(DosBoxConfig, MountLinesGiveTheDrivesDosBoxMounts) {
  const struct {
    const char* Autoexec;  // the lines after [autoexec]
    const char* Drives;
    size_t Notes;  // mounts left out, each with a word for the log
  } cases[] = {
      {"mount c /srv/dos", "C=/srv/dos", 0},
      {"MOUNT C: /srv/dos/\r\nMount d \"/srv/dos d\"", "C=/srv/dos D=/srv/dos d", 0},
      {"mount c rel", "C=/conf/rel", 0},
      {"mount c ~/dos\nmount d ~", "C=/home/owl/dos D=/home/owl", 0},
      {"mount e /srv/~x", "E=/srv/~x", 0},
      {"mount c /", "C=/", 0},
      {"  @mount c /srv/dos  ", "C=/srv/dos", 0},
      {"mount.com c /srv/dos\nz:\\mount d /srv/dos", "C=/srv/dos D=/srv/dos", 0},
      {"mount c /srv/dos > nul", "C=/srv/dos", 0},
      {"mount -t dir c /srv/dos\nmount -T dir d /srv/dos", "C=/srv/dos D=/srv/dos", 0},
      {"mount c /srv/dos -label bbs -size 512,127,16513,1700", "C=/srv/dos", 0},
      {"mount -freesize 100 c /srv/dos", "C=/srv/dos", 0},
      // The first mount of a letter holds; an unmount frees it.
      {"mount c /srv/dos\nmount c /home/owl", "C=/srv/dos", 1},
      {"mount c /srv/dos\nmount -u c\nmount c /home/owl", "C=/home/owl", 0},
      {"mount c /missing\nmount c /srv/dos", "C=/srv/dos", 1},
      {"mount c /home/owl/file", "", 1},
      {"mount z /srv/dos", "", 1},
      // Left out: what holds no folder of a board, and lines DOSBox refuses.
      {"mount -t cdrom d /srv/dos\nmount d /home/owl", "", 2},
      {"mount -t floppy a /srv/dos", "", 1},
      {"mount -t Dir c /srv/dos", "", 1},
      {"mount -label bbs c /srv/dos", "", 1},
      {"imgmount d /srv/dos/cd.iso -t iso\nmount d /srv/dos", "", 2},
      {"mount cd /srv/dos\nmount 1 /srv/dos\nmount c", "", 3},
      {"mount\nmount -cd", "", 0},
      // Not run: comments, labels, a quoted mount, lines after exit.
      {"# mount c /srv/dos\n% mount c /srv/dos\n:mount\nrem mount c /srv/dos", "", 0},
      {"echo mount c /srv/dos", "", 0},
      {"exit\nmount c /srv/dos", "", 0},
      // Quotes as DOSBox splits words: only at a word's start.
      {"mount d \"/srv/dos d", "D=/srv/dos d", 0},
      {"mount d /srv/\"dos d\"", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Autoexec);
    const DosBoxDrives drives =
        ReadDosBoxMounts(std::string("[sdl]\noutput=surface\n[autoexec]\n") + c.Autoexec, Host());
    EXPECT_EQ(Shown(drives), c.Drives);
    EXPECT_EQ(drives.Notes.size(), c.Notes) << (drives.Notes.empty() ? "" : drives.Notes[0]);
  }
}

TEST(DosBoxConfig, OnlyTheAutoexecSectionMounts) {
  const struct {
    const char* Text;
    const char* Drives;
  } cases[] = {
      {"mount c /srv/dos\n[autoexec]\nmount d /srv/dos", "D=/srv/dos"},
      {"[dos]\nmount c /srv/dos", ""},
      {"[AutoExec]\nmount c /srv/dos", "C=/srv/dos"},
      // A section DOSBox does not know changes nothing.
      {"[autoexec]\n[mine]\nmount c /srv/dos", "C=/srv/dos"},
      {"[autoexec]\nmount c /srv/dos\n[sdl]\nmount d /srv/dos", "C=/srv/dos"},
      {"[ autoexec ]\nmount c /srv/dos", ""},
      {"[autoexec\nmount c /srv/dos", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(ReadDosBoxMounts(c.Text, Host())), c.Drives) << c.Text;
  }
}

// A sysop finds the line a note is about by its number in the file.
TEST(DosBoxConfig, ANoteNamesTheLineOfTheFileAndWhy) {
  const DosBoxDrives drives = ReadDosBoxMounts(
      "[sdl]\noutput=surface\n\n[autoexec]\n# the board\n\nmount c /missing\n"
      "mount -t cdrom d /srv/dos\n",
      Host());
  ASSERT_EQ(drives.Notes.size(), 2u);
  EXPECT_EQ(drives.Notes[0], "line 7: mount C: /missing does not exist");
  EXPECT_EQ(drives.Notes[1], "line 8: mount D: a CD-ROM drive holds no board; it is left out");
}

TEST(DosBoxConfig, AVariableSetDriveWinsOverTheConfiguration) {
  DosBoxDrives drives;
  drives.Drives = {{'C', "/srv/dos"}, {'D', "/srv/misc"}};
  const auto roots = WithDosBoxDrives(
      [](char letter) -> std::optional<std::string> {
        if (letter == 'D') return "/mnt/d";
        return std::nullopt;
      },
      drives);
  EXPECT_EQ(roots('C'), "/srv/dos");
  EXPECT_EQ(roots('D'), "/mnt/d");
  EXPECT_EQ(roots('E'), std::nullopt);
}

}  // namespace
}  // namespace quendril
