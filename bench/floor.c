// SPDX-License-Identifier: GPL-3.0-or-later
/* bench_floor FOLDER: the floor a stamp of a folder is measured against.
 * Lists the folder's .wav files, sorts the names, and stamps each with the
 * fewest calls that can: open, fstat, one read of the headers, the writes
 * (the chunk and the RIFF size for an append, the body for an update), close,
 * printing one line per file as beatstamp-cli does. It checks nothing a real
 * stamp must check: it is a yardstick, never a tool. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static int by_name(const void* a, const void* b)
{
    return strcasecmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: bench_floor FOLDER\n", stderr);
        return 2;
    }
    DIR* dir = opendir(argv[1]);
    if (!dir)
        return 1;
    size_t count = 0, cap = 1024;
    char** names = malloc(cap * sizeof *names);
    struct dirent* e;
    while ((e = readdir(dir))) {
        size_t n = strlen(e->d_name);
        if (n < 4 || strcasecmp(e->d_name + n - 4, ".wav") != 0)
            continue;
        if (count == cap)
            names = realloc(names, (cap *= 2) * sizeof *names);
        names[count++] = strdup(e->d_name);
    }
    closedir(dir);
    qsort(names, count, sizeof *names, by_name);

    static char out[1 << 16];
    setvbuf(stdout, out, _IOFBF, sizeof out);
    unsigned char chunk[32] = {'a', 'c', 'i', 'd', 24, 0, 0, 0, 1};
    unsigned char head[4096];
    char path[4096];
    for (size_t i = 0; i < count; ++i) {
        snprintf(path, sizeof path, "%s/%s", argv[1], names[i]);
        int fd = open(path, O_RDWR | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0)
            return 1;
        size_t want = st.st_size < (off_t)sizeof head ? (size_t)st.st_size + 1 : sizeof head;
        ssize_t got = pread(fd, head, want, 0);
        if (got < 44)
            return 1;
        if (memcmp(head + got - 32, "acid", 4) == 0) {
            if (pwrite(fd, chunk + 8, 24, got - 24) != 24)
                return 1;
        } else {
            unsigned size = (unsigned)got + 32 - 8;
            unsigned char le[4] = {size, size >> 8, size >> 16, size >> 24};
            if (pwrite(fd, chunk, 32, got) != 32 || pwrite(fd, le, 4, 4) != 4)
                return 1;
        }
        if (close(fd) != 0)
            return 1;
        printf("%zu: \t%s\n", i + 1, path);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
