/* A file system that fails under one folder, for the scripted tests: a
 * library preloaded into kelohost (LD_PRELOAD) that makes the file calls
 * under a path fail as a read-only or a full disk would. The plug-in is
 * linked -Bsymbolic and holds its own copy of the file layer, so a fault set
 * inside the host never reaches it; its calls into the C library do pass
 * through here.
 *
 *   KELO_FAILFS_PATH  the folder (or file) whose calls fail; absent or
 *                     empty: nothing fails
 *   KELO_FAILFS_MODE  readonly: every call that would change something
 *                     there fails with EROFS (opening for writing,
 *                     creating, renaming, linking, removing, making
 *                     folders, truncating); reading works
 *                     full: making a folder and writing a byte fail with
 *                     ENOSPC (write and its kin, fwrite, growing a file,
 *                     reserving space); opening, creating an empty file,
 *                     renaming and removing work, as on a disk whose last
 *                     block is taken
 *
 * Paths are matched as given, made absolute against the working folder
 * (or the folder of an *at call's descriptor); written bytes by the path of
 * the descriptor they go to.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum { FailNone, FailReadOnly, FailFull };

static int gMode = FailNone;
static char gPath[PATH_MAX];
static char gReal[PATH_MAX];

__attribute__((constructor)) static void FailFsInit(void) {
  const char* path = getenv("KELO_FAILFS_PATH");
  const char* mode = getenv("KELO_FAILFS_MODE");
  if (!path || !*path || !mode) return;
  if (strcmp(mode, "readonly") == 0) gMode = FailReadOnly;
  else if (strcmp(mode, "full") == 0) gMode = FailFull;
  else {
    fprintf(stderr, "KELO_FAILFS_MODE must be readonly or full, not \"%s\"\n", mode);
    abort();
  }
  snprintf(gPath, sizeof gPath, "%s", path);
  size_t n = strlen(gPath);
  while (n > 1 && gPath[n - 1] == '/') gPath[--n] = '\0';
  /* The folder as the plug-in finds it may be the resolved one. */
  if (!realpath(gPath, gReal)) snprintf(gReal, sizeof gReal, "%s", gPath);
}

static int Below(const char* path, const char* prefix) {
  size_t n = strlen(prefix);
  return prefix[0] && strncmp(path, prefix, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

/* Whether the path (relative to dirfd) lies under the failing folder. */
static int Hit(int dirfd, const char* path) {
  if (gMode == FailNone || !path) return 0;
  char full[PATH_MAX * 2];
  if (path[0] == '/') {
    snprintf(full, sizeof full, "%s", path);
  } else {
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
      if (!getcwd(base, sizeof base)) return 0;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      ssize_t len = readlink(link, base, sizeof base - 1);
      if (len < 0) return 0;
      base[len] = '\0';
    }
    snprintf(full, sizeof full, "%s/%s", base, path);
  }
  return Below(full, gPath) || Below(full, gReal);
}

/* Whether the descriptor is a file under the failing folder. */
static int FdHit(int fd) {
  if (gMode == FailNone || fd < 0) return 0;
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t len = readlink(link, target, sizeof target - 1);
  if (len < 0) return 0;
  target[len] = '\0';
  return Below(target, gPath) || Below(target, gReal);
}

static int Fail(int error) {
  errno = error;
  return -1;
}

/* The error of a call that changes the folder's names. */
static int NameError(void) { return gMode == FailReadOnly ? EROFS : 0; }

/* The C library's own function of that name (looked up once). */
#define NEXT(name)                                                  \
  ({                                                                \
    static __typeof__(&name) real;                                  \
    if (!real) real = (__typeof__(&name))dlsym(RTLD_NEXT, #name);   \
    real;                                                           \
  })

static int OpenRefused(int dirfd, const char* path, int flags) {
  if (gMode != FailReadOnly || !Hit(dirfd, path)) return 0;
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

#define OPEN_MODE(flags, mode)                          \
  mode_t mode = 0;                                      \
  if ((flags) & (O_CREAT | O_TMPFILE)) {                \
    va_list ap;                                         \
    va_start(ap, flags);                                \
    mode = (mode_t)va_arg(ap, int);                     \
    va_end(ap);                                         \
  }

int open(const char* path, int flags, ...) {
  OPEN_MODE(flags, mode);
  if (OpenRefused(AT_FDCWD, path, flags)) return Fail(EROFS);
  return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  OPEN_MODE(flags, mode);
  if (OpenRefused(AT_FDCWD, path, flags)) return Fail(EROFS);
  return NEXT(open64)(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  OPEN_MODE(flags, mode);
  if (OpenRefused(dirfd, path, flags)) return Fail(EROFS);
  return NEXT(openat)(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  OPEN_MODE(flags, mode);
  if (OpenRefused(dirfd, path, flags)) return Fail(EROFS);
  return NEXT(openat64)(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
  if (OpenRefused(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC)) return Fail(EROFS);
  return NEXT(creat)(path, mode);
}

int creat64(const char* path, mode_t mode) {
  if (OpenRefused(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC)) return Fail(EROFS);
  return NEXT(creat64)(path, mode);
}

static int FopenRefused(const char* path, const char* how) {
  return how && strpbrk(how, "wa+") && OpenRefused(AT_FDCWD, path, O_WRONLY);
}

FILE* fopen(const char* path, const char* how) {
  if (FopenRefused(path, how)) {
    errno = EROFS;
    return NULL;
  }
  return NEXT(fopen)(path, how);
}

FILE* fopen64(const char* path, const char* how) {
  if (FopenRefused(path, how)) {
    errno = EROFS;
    return NULL;
  }
  return NEXT(fopen64)(path, how);
}

FILE* freopen(const char* path, const char* how, FILE* stream) {
  if (FopenRefused(path, how)) {
    errno = EROFS;
    return NULL;
  }
  return NEXT(freopen)(path, how, stream);
}

/* ---- names ------------------------------------------------------------------ */

int mkdir(const char* path, mode_t mode) {
  if (gMode != FailNone && Hit(AT_FDCWD, path)) return Fail(gMode == FailReadOnly ? EROFS : ENOSPC);
  return NEXT(mkdir)(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  if (gMode != FailNone && Hit(dirfd, path)) return Fail(gMode == FailReadOnly ? EROFS : ENOSPC);
  return NEXT(mkdirat)(dirfd, path, mode);
}

int rename(const char* from, const char* to) {
  if (NameError() && (Hit(AT_FDCWD, from) || Hit(AT_FDCWD, to))) return Fail(NameError());
  return NEXT(rename)(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
  if (NameError() && (Hit(fromfd, from) || Hit(tofd, to))) return Fail(NameError());
  return NEXT(renameat)(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags) {
  if (NameError() && (Hit(fromfd, from) || Hit(tofd, to))) return Fail(NameError());
  return NEXT(renameat2)(fromfd, from, tofd, to, flags);
}

int link(const char* from, const char* to) {
  if (NameError() && (Hit(AT_FDCWD, from) || Hit(AT_FDCWD, to))) return Fail(NameError());
  return NEXT(link)(from, to);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
  if (NameError() && (Hit(fromfd, from) || Hit(tofd, to))) return Fail(NameError());
  return NEXT(linkat)(fromfd, from, tofd, to, flags);
}

int symlink(const char* target, const char* path) {
  if (NameError() && Hit(AT_FDCWD, path)) return Fail(NameError());
  return NEXT(symlink)(target, path);
}

int unlink(const char* path) {
  if (NameError() && Hit(AT_FDCWD, path)) return Fail(NameError());
  return NEXT(unlink)(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  if (NameError() && Hit(dirfd, path)) return Fail(NameError());
  return NEXT(unlinkat)(dirfd, path, flags);
}

int rmdir(const char* path) {
  if (NameError() && Hit(AT_FDCWD, path)) return Fail(NameError());
  return NEXT(rmdir)(path);
}

int remove(const char* path) {
  if (NameError() && Hit(AT_FDCWD, path)) return Fail(NameError());
  return NEXT(remove)(path);
}

int truncate(const char* path, off_t size) {
  if (gMode == FailReadOnly && Hit(AT_FDCWD, path)) return Fail(EROFS);
  if (gMode == FailFull && Hit(AT_FDCWD, path)) {
    struct stat st;
    if (stat(path, &st) == 0 && size > st.st_size) return Fail(ENOSPC);
  }
  return NEXT(truncate)(path, size);
}

/* ---- bytes ------------------------------------------------------------------ */

static int Full(int fd, size_t size) { return gMode == FailFull && size > 0 && FdHit(fd); }

ssize_t write(int fd, const void* data, size_t size) {
  if (Full(fd, size)) return Fail(ENOSPC);
  return NEXT(write)(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  if (Full(fd, size)) return Fail(ENOSPC);
  return NEXT(pwrite)(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
  if (Full(fd, size)) return Fail(ENOSPC);
  return NEXT(pwrite64)(fd, data, size, at);
}

static size_t IovSize(const struct iovec* iov, int count) {
  size_t n = 0;
  for (int i = 0; i < count; ++i) n += iov[i].iov_len;
  return n;
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  if (Full(fd, IovSize(iov, count))) return Fail(ENOSPC);
  return NEXT(writev)(fd, iov, count);
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t at) {
  if (Full(fd, IovSize(iov, count))) return Fail(ENOSPC);
  return NEXT(pwritev)(fd, iov, count, at);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  if (Full(fileno(stream), size * count)) {
    errno = ENOSPC;
    return 0;
  }
  return NEXT(fwrite)(data, size, count, stream);
}

int ftruncate(int fd, off_t size) {
  if (gMode == FailFull && FdHit(fd)) {
    struct stat st;
    if (fstat(fd, &st) == 0 && size > st.st_size) return Fail(ENOSPC);
  }
  return NEXT(ftruncate)(fd, size);
}

int fallocate(int fd, int mode, off_t at, off_t size) {
  if (Full(fd, (size_t)size)) return Fail(ENOSPC);
  return NEXT(fallocate)(fd, mode, at, size);
}

int posix_fallocate(int fd, off_t at, off_t size) {
  /* Answers the error rather than setting errno. */
  if (Full(fd, (size_t)size)) return ENOSPC;
  return NEXT(posix_fallocate)(fd, at, size);
}
