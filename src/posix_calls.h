// The system calls that the POSIX platform layer makes, in one place, so that
// the test build can make any one of them fail on purpose. Each behaves as the
// system call of the same name: -1 with errno set on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace quendril::sys {

int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* data, size_t size);
ssize_t Write(int fd, const void* data, size_t size);
ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset);
ssize_t WriteConsole(int fd, const void* data, size_t size);
int Fstat(int fd, struct stat* info);
int Stat(const char* path, struct stat* info, bool follow_links);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t owner, gid_t group);
int Ftruncate(int fd, off_t size);
int Fsync(int fd);
int Link(int fd, const char* path);
int Rename(const char* from, const char* to);
int Unlink(const char* path);
int Close(int fd);

}  // namespace quendril::sys
