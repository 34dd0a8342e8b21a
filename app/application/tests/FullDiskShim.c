/* A full disk for the program under test, loaded into it with LD_PRELOAD: once a file in the
 * folder named by TAVRIN_TEST_FULL_DISK_FOLDER holds TAVRIN_TEST_FULL_DISK_BYTES bytes, writes to
 * it fail with ENOSPC, as they do on a disk that is full. The free space the program asks the
 * system for is left as it is, so only the writes find the disk full. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static int diskIsFullFor(int fd) {
    const char* folder = getenv("TAVRIN_TEST_FULL_DISK_FOLDER");
    const char* bytes = getenv("TAVRIN_TEST_FULL_DISK_BYTES");
    if (!folder || !*folder || !bytes) return 0;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return 0;
    target[length] = '\0';
    const size_t folderLength = strlen(folder);
    if (strncmp(target, folder, folderLength) != 0 || target[folderLength] != '/') return 0;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return info.st_size >= strtoll(bytes, NULL, 10);
}

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*next)(int, const void*, size_t);
    if (!next) next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (diskIsFullFor(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static ssize_t (*next)(int, const void*, size_t, off_t);
    if (!next) next = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    if (diskIsFullFor(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) { return pwrite(fd, data, size, offset); }
