/*
 * Opens the directory part of a path once, shares its handle among places, and rebuilds the path
 * as text only for display.
 */
#include "place.h"

#include "pathparts.h"

namespace quendril {

HeldDirectory::~HeldDirectory() {
  FileHandle handle = handle_;
  if (handle.IsOpen()) System().CloseFile(&handle);
}

std::string Place::Shown() const {
  if (!IsHeld()) return Name;
  const std::string& directory = Directory->Shown();
  if (Name.empty()) return directory;
  if (directory.empty() || directory == ".") return Name;
  const char last = directory.back();
  // A root already ends in its separator: "/" and "A" give "/A", not "//A".
  return last == '/' || last == '\\' ? directory + Name : directory + "/" + Name;
}

int HoldDirectoryPlace(const std::string& directory, Place* place) {
  FileHandle handle;
  const std::string path = directory.empty() ? "." : directory;
  // A failure returns before *place is touched.
  if (const int code = System().HoldDirectory(path, &handle)) return code;
  *place = {std::make_shared<const HeldDirectory>(handle, path), ""};
  return 0;
}

int HoldPlace(const std::string& path, Place* place) {
  if (const int code = HoldDirectoryPlace(DirectoryOf(path), place)) return code;
  // Set last, since HoldDirectoryPlace blanks the name.
  place->Name = NameOf(path);
  return 0;
}

}  // namespace quendril
