// The bulletin's own file: the new text is written beside the old bulletin and
// put in its place only when complete, so the BBS shows either the last good
// bulletin or the new one, never a part of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "files.h"
#include "iostatus.h"

namespace quendril {

class BulletinFile {
 public:
  BulletinFile() = default;
  BulletinFile(const BulletinFile&) = delete;
  BulletinFile& operator=(const BulletinFile&) = delete;
  ~BulletinFile();

  // Decides what the new bulletin replaces and makes the file it is written
  // to; a failure names the step that failed. Refuses, before anything is
  // made: a path that leads to one of the files in keep (the files the run
  // reads), EINVAL; a bulletin that has no write permission bit, EACCES.
  //
  // A symbolic link that this user or root owns and that leads to a plain file
  // is followed, and that file is replaced; any other link is replaced itself.
  // The new file takes the old one's permission bits (never setuid, setgid or
  // sticky) and, where this user may set them, its owner and group and its
  // extended attributes; where it cannot have the old one's access list, the
  // old file is written in place instead.
  //
  // Everything is reached through the bulletin's held directory: a folder
  // or file swapped for a link at any step makes the run refuse, or replace
  // the very file it checked, never another.
  IoStatus Create(const Place& place, const std::vector<FileInfo>& keep);
  // The same for a host path, whose directory is held first.
  IoStatus Create(const std::string& path, const std::vector<FileInfo>& keep);
  // Buffered: the text reaches the file whenever the buffer fills, and at Flush.
  int Write(const char* data, size_t size);
  int Flush();
  int Sync();
  // Gives a new file that has no name yet its temporary name.
  int Name();
  // Puts the finished file in the bulletin's place; before Close, which
  // drops the lock that tells other runs it is no dead run's file.
  int Publish();
  int Close();
  // The bulletin's path as given to Create, and the file it replaces there
  // (where a link was followed, the file it leads to).
  const std::string& Path() const { return path_; }
  const Place& Bulletin() const { return place_; }
  const Place& Target() const { return target_; }
  // What Create did or could not do that is no failure, for the log: a dead
  // run's file removed, an access list kept by writing in place.
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  enum class Kind { kUnnamed, kNamed, kInPlace };

  IoStatus LookAtOld(const std::vector<FileInfo>& keep, FileInfo* old, bool* replaces,
                     FileHandle* existing);
  IoStatus OpenChecked(const FileInfo& old, FileHandle* existing);
  IoStatus TakeOver(const FileInfo& old, FileHandle existing, int* list_refused);
  void WriteInPlaceOf(FileHandle existing);
  IoStatus CreateBeside();
  // A fresh temporary name beside the bulletin, taken by make(place), which
  // fails with errors::Exists when another file has it already.
  template <typename Make>
  int TakeTemporaryName(Make make);
  // Whether the temporary name still leads to the open file.
  bool StillNamed();
  int WriteInPlace();

  FileHandle file_;
  std::string path_;
  Kind kind_ = Kind::kUnnamed;
  bool holding_signals_ = false;  // from naming the unnamed file to its place
  Place place_;
  Place target_;         // the file the new bulletin replaces
  Place temporary_;      // the new file's name while it has one
  std::string pending_;  // text not yet written
  std::vector<std::string> notes_;
};

// The name a run gives its new bulletin while it is unfinished: the
// bulletin's name, a dot, 16 random hexadecimal digits and ".tmp".
int TemporaryNameFor(const std::string& bulletin_name, std::string* temporary);
bool IsTemporaryNameFor(const std::string& name, const std::string& bulletin_name);

}  // namespace quendril
