// A place: a directory held open and a plain name in it. A check on a path
// and a later use of the same path are two lookups, and whoever may write a
// folder on the way can swap it for a link between them; so the drive map
// holds each directory once, and every later step (the user file's open,
// the bulletin's replacement, the fence) works on the held directory and a
// name, never on the path again.
#pragma once

#include <memory>
#include <string>

#include "platform.h"

namespace quendril {

// An open directory, closed when the last place that uses it goes.
class HeldDirectory {
 public:
  HeldDirectory(FileHandle handle, std::string shown) : handle_(handle), shown_(std::move(shown)) {}
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  ~HeldDirectory();

  FileHandle Handle() const { return handle_; }
  // Its path as the run found it, for the log.
  const std::string& Shown() const { return shown_; }

 private:
  FileHandle handle_;
  std::string shown_;
};

struct Place {
  std::shared_ptr<const HeldDirectory> Directory;
  std::string Name;

  bool IsHeld() const { return Directory != nullptr; }
  FileHandle Handle() const { return Directory->Handle(); }
  // The path of the file as the log shows it.
  std::string Shown() const;
  // Another name in the same directory.
  Place Beside(std::string name) const { return {Directory, std::move(name)}; }
};

// Holds the directory at a host path, links on the way followed; the path's
// last part is the name. A path with no directory part is in ".".
int HoldPlace(const std::string& path, Place* place);
// Holds a directory itself, as a place with no name.
int HoldDirectoryPlace(const std::string& directory, Place* place);

}  // namespace quendril
