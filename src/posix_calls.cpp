#include "posix_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace quendril::sys {

int Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t Read(int fd, void* data, size_t size) { return ::read(fd, data, size); }
ssize_t Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
ssize_t WriteConsole(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int Fsync(int fd) { return ::fsync(fd); }
int Rename(const char* from, const char* to) { return ::rename(from, to); }
int Close(int fd) { return ::close(fd); }

}  // namespace quendril::sys
