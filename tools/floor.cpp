/* The floor for make bench: what any correct run must spend. Reads USERS.DAT
 * in blocks of a mebibyte (of a sixteenth of the file, and at least 64 KiB,
 * where that is less: fresh memory costs more than the calls it saves),
 * touches one count of every 1,567-byte record, and
 * puts a 2,045-byte bulletin in place so that it lasts: an unnamed file in
 * the bulletin's directory, synced, linked under a temporary name, renamed
 * over the old one, and the directory synced; a named temporary file where
 * the system has no unnamed ones.
 *
 * Usage: floor USERS.DAT BULLETIN-DIRECTORY [RECORD-SIZE COUNT-OFFSET] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBlock = 1 << 20, kLeastBlock = 64 << 10, kBulletin = 2045 };

static long long record_size = 1567, count_at = 427;

static unsigned char block[kBlock];

static void Fail(const char* what) {
  perror(what);
  exit(1);
}

static unsigned long TouchCounts(const char* path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) Fail(path);
  struct stat info;
  if (fstat(fd, &info) != 0) Fail(path);
  long long sixteenth = info.st_size / 16;
  long long size = (sixteenth + kLeastBlock - 1) / kLeastBlock * kLeastBlock;
  if (size < kLeastBlock) size = kLeastBlock;
  if (size > kBlock) size = kBlock;
  unsigned long sum = 0;
  long long offset = 0;      /* of the block in the file */
  long long next = count_at; /* of the next record's count */
  for (;;) {
    const ssize_t got = read(fd, block, (size_t)size);
    if (got < 0) Fail("read");
    if (got == 0) break;
    for (; next < offset + got; next += record_size) sum += block[next - offset];
    offset += got;
  }
  close(fd);
  return sum;
}

static void PutBulletin(const char* dir, unsigned long sum) {
  char text[kBulletin];
  memset(text, 'x', sizeof text);
  text[0] = (char)sum;
  char temporary[4096], target[4096];
  snprintf(temporary, sizeof temporary, "%s/QUENDRIL.%d", dir, (int)getpid());
  snprintf(target, sizeof target, "%s/QUENDRIL.ASC", dir);
  int fd = open(dir, O_TMPFILE | O_WRONLY, 0644);
  const int unnamed = fd >= 0;
  if (!unnamed) fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) Fail(temporary);
  if (write(fd, text, sizeof text) != (ssize_t)sizeof text) Fail("write");
  if (fsync(fd) != 0) Fail("fsync");
  if (unnamed) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW) != 0) Fail("linkat");
  }
  close(fd);
  if (rename(temporary, target) != 0) Fail("rename");
  const int dir_fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (dir_fd < 0 || fsync(dir_fd) != 0) Fail(dir);
  close(dir_fd);
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    fprintf(stderr, "usage: floor USERS.DAT BULLETIN-DIRECTORY [RECORD-SIZE COUNT-OFFSET]\n");
    return 2;
  }
  if (argc == 5) {
    record_size = atoll(argv[3]);
    count_at = atoll(argv[4]);
  }
  PutBulletin(argv[2], TouchCounts(argv[1]));
  return 0;
}
