/*
 * Passes calls straight to the C library and keeps no state, so short counts, interruptions and
 * errno reach the caller as they come.
 */
#include "posix_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace quendril::sys {

int Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t Read(int fd, void* data, size_t size) { return ::read(fd, data, size); }
ssize_t Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}
ssize_t WriteConsole(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int Stat(const char* path, struct stat* info, bool follow_links) {
  // Without following, a dangling link is itself described and the call succeeds; following it
  // fails with ENOENT.
  return follow_links ? ::stat(path, info) : ::lstat(path, info);
}
int Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int Ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int Fsync(int fd) { return ::fsync(fd); }
int Link(int fd, const char* path) {
  // An unnamed file is reached through its descriptor's entry in /proc, which
  // needs no privilege, unlike linking the descriptor itself.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // The /proc entry is itself a symbolic link, so without AT_SYMLINK_FOLLOW the call would try to
  // link that entry rather than the open file. An existing path fails with EEXIST and is kept,
  // where Rename would replace it.
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}
int Rename(const char* from, const char* to) { return ::rename(from, to); }
int Unlink(const char* path) { return ::unlink(path); }
int Close(int fd) { return ::close(fd); }

}  // namespace quendril::sys
