// SPDX-License-Identifier: GPL-3.0-or-later
// A slow network share, stood in by FUSE: a folder passed through, each
// request answered after a delay (SHARE_DELAY_US, default 250 us) as a round
// trip to a server would be, several at a time, and counted.
//
//     bench_fuse_share MOUNTPOINT -f -o root=BACKING[,OPTIONS]
//
// SHARE_KINDS=0 leaves the kinds of entries out of listings;
// SHARE_PARALLEL_LOOKUPS=0 has the kernel look up one name of a folder at a
// time; SHARE_ATTRIBUTES=1 gives every entry's attributes with the listing,
// so that the kernel needs no lookup of its own for the names listed.
//
// Reading the file /.share-counts in the mount gives the counts since the last
// reading, as JSON, and starts them again; that reading is not counted.
// Requests are served by libfuse's thread pool (-o max_threads=N, 10 unless
// told), so several are answered at once, each after its own delay: the
// server's threads wait, not its processor. Needs libfuse3 and fuse3, and
// root or the fuse group.
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <linux/fuse.h>
#include <limits.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define CONTROL "/.share-counts"

// Sorted, so that the JSON comes out with its keys in order.
enum kind {
    ACCESS,
    CREATE,
    FLUSH,
    FSYNC,
    GETATTR,
    OPEN,
    READ,
    READDIR,
    RELEASE,
    STATFS,
    TRUNCATE,
    UNLINK,
    UTIMENS,
    WRITE,
    KINDS
};
static const char* const names[KINDS] = {"access",  "create",  "flush",  "fsync",    "getattr", "open",    "read",
                                         "readdir", "release", "statfs", "truncate", "unlink",  "utimens", "write"};

static unsigned long counts[KINDS];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct timespec delay;
static int listing_kinds = 1;
static int parallel_lookups = 1;
static int attributes = 0;
static char backing[PATH_MAX];

static void request(enum kind k)
{
    pthread_mutex_lock(&lock);
    ++counts[k];
    pthread_mutex_unlock(&lock);
    nanosleep(&delay, NULL);
}

// The counts as JSON, cleared; the caller frees the text.
static char* take_counts(void)
{
    char* text = malloc(64 * KINDS);
    size_t n = 0;
    pthread_mutex_lock(&lock);
    for (int k = 0; k < KINDS; ++k) {
        if (counts[k])
            n += (size_t)sprintf(text + n, "%s\"%s\": %lu", n ? ", " : "{", names[k], counts[k]);
        counts[k] = 0;
    }
    pthread_mutex_unlock(&lock);
    sprintf(text + n, n ? "}" : "{}");
    return text;
}

static int is_control(const char* path)
{
    return path && strcmp(path, CONTROL) == 0;
}

static void real(char* out, const char* path)
{
    snprintf(out, PATH_MAX, "%s%s", backing, path);
}

static int control_stat(struct stat* st)
{
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = 1 << 16;
    return 0;
}

static int result(int r)
{
    return r < 0 ? -errno : r;
}

static int share_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    if (is_control(path))
        return control_stat(st);
    request(GETATTR);
    if (fi)
        return result(fstat((int)fi->fh, st));
    char p[PATH_MAX];
    real(p, path);
    return result(lstat(p, st));
}

static int share_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                         enum fuse_readdir_flags flags)
{
    (void)fi;
    request(READDIR);
    char p[PATH_MAX];
    real(p, path);
    DIR* d = opendir(p);
    if (!d)
        return -errno;
    const int plus = attributes && (flags & FUSE_READDIR_PLUS);
    // Each entry's place is its number in the listing: the client asks for
    // the listing in parts, from where the last one ended.
    off_t n = 0;
    for (struct dirent* e; (e = readdir(d));) {
        if (++n <= offset)
            continue;
        // NFS and SMB listings tell each entry's kind; without it (SHARE_KINDS=0)
        // the client must look every name up to learn whether it is a folder.
        struct stat st = {.st_ino = e->d_ino, .st_mode = listing_kinds ? DTTOIF(e->d_type) : 0};
        // With SHARE_ATTRIBUTES=1 each entry comes with all its attributes, as
        // from NFS's READDIRPLUS, and the client needs no lookup of its own.
        if (plus && fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (fill(buf, e->d_name, &st, n, plus ? FUSE_FILL_DIR_PLUS : 0))
            break;
    }
    closedir(d);
    return 0;
}

static int share_access(const char* path, int mode)
{
    request(ACCESS);
    char p[PATH_MAX];
    real(p, path);
    return access(p, mode) ? -EACCES : 0;
}

static int share_statfs(const char* path, struct statvfs* st)
{
    (void)path;
    request(STATFS);
    return result(statvfs(backing, st));
}

static int share_truncate(const char* path, off_t length, struct fuse_file_info* fi)
{
    request(TRUNCATE);
    if (fi)
        return result(ftruncate((int)fi->fh, length));
    char p[PATH_MAX];
    real(p, path);
    return result(truncate(p, length));
}

static int share_utimens(const char* path, const struct timespec ts[2], struct fuse_file_info* fi)
{
    request(UTIMENS);
    if (fi)
        return result(futimens((int)fi->fh, ts));
    char p[PATH_MAX];
    real(p, path);
    return result(utimensat(AT_FDCWD, p, ts, AT_SYMLINK_NOFOLLOW));
}

static int share_unlink(const char* path)
{
    request(UNLINK);
    char p[PATH_MAX];
    real(p, path);
    return result(unlink(p));
}

static int share_open(const char* path, struct fuse_file_info* fi)
{
    if (is_control(path)) {
        // Taken at the open, read from memory, never from the client's cache.
        fi->fh = (uintptr_t)take_counts();
        fi->direct_io = 1;
        return 0;
    }
    request(OPEN);
    char p[PATH_MAX];
    real(p, path);
    int fd = open(p, fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int share_create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    request(CREATE);
    char p[PATH_MAX];
    real(p, path);
    int fd = open(p, fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int share_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    if (is_control(path)) {
        const char* text = (const char*)(uintptr_t)fi->fh;
        size_t length = strlen(text);
        if ((size_t)offset >= length)
            return 0;
        size_t n = length - (size_t)offset < size ? length - (size_t)offset : size;
        memcpy(buf, text + offset, n);
        return (int)n;
    }
    request(READ);
    return result((int)pread((int)fi->fh, buf, size, offset));
}

static int share_write(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)path;
    request(WRITE);
    return result((int)pwrite((int)fi->fh, buf, size, offset));
}

static int share_flush(const char* path, struct fuse_file_info* fi)
{
    (void)fi;
    if (!is_control(path))
        request(FLUSH);
    return 0;
}

static int share_fsync(const char* path, int datasync, struct fuse_file_info* fi)
{
    (void)path, (void)datasync;
    request(FSYNC);
    return result(fsync((int)fi->fh));
}

static int share_release(const char* path, struct fuse_file_info* fi)
{
    if (is_control(path)) {
        free((void*)(uintptr_t)fi->fh);
        return 0;
    }
    request(RELEASE);
    close((int)fi->fh);
    return 0;
}

// Lookups in one folder at once, as a network file system's client makes
// them; the kernel serializes them unless the server's answer to its INIT
// asks otherwise (SHARE_PARALLEL_LOOKUPS=0 leaves them serialized).
static void* share_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)cfg;
    if (parallel_lookups)
        conn->want |= conn->capable & FUSE_CAP_PARALLEL_DIROPS;
    // Every reply to a listing with attributes, not only the first.
    if (attributes)
        conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    return NULL;
}

#if FUSE_MAJOR_VERSION == 3 && FUSE_MINOR_VERSION < 16
// libfuse before 3.16 leaves the flag out of that answer whatever is asked;
// the answer is the first reply written to the device, so it is put back
// there on its way.
ssize_t writev(int fd, const struct iovec* iov, int count)
{
    static ssize_t (*next)(int, const struct iovec*, int);
    static int answered;
    if (!next)
        next = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
    if (parallel_lookups && !answered && count >= 2 && iov[0].iov_len == sizeof(struct fuse_out_header) &&
        iov[1].iov_len >= offsetof(struct fuse_init_out, max_background)) {
        answered = 1;
        ((struct fuse_init_out*)iov[1].iov_base)->flags |= FUSE_PARALLEL_DIROPS;
    }
    return next(fd, iov, count);
}
#endif

static const struct fuse_operations operations = {
    .init = share_init,
    .getattr = share_getattr,
    .readdir = share_readdir,
    .access = share_access,
    .statfs = share_statfs,
    .truncate = share_truncate,
    .utimens = share_utimens,
    .unlink = share_unlink,
    .open = share_open,
    .create = share_create,
    .read = share_read,
    .write = share_write,
    .flush = share_flush,
    .fsync = share_fsync,
    .release = share_release,
};

struct options {
    char* root;
};
static const struct fuse_opt option_spec[] = {{"root=%s", offsetof(struct options, root), 0}, FUSE_OPT_END};

int main(int argc, char** argv)
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    struct options options = {NULL};
    if (fuse_opt_parse(&args, &options, option_spec, NULL) == -1)
        return 1;
    if (!options.root || !realpath(options.root, backing)) {
        fprintf(stderr, "no backing folder: -o root=PATH\n");
        return 1;
    }
    if (strcmp(backing, "/") == 0)
        backing[0] = '\0';
    const char* us = getenv("SHARE_DELAY_US");
    long delay_us = us ? atol(us) : 250;
    delay.tv_sec = delay_us / 1000000;
    delay.tv_nsec = delay_us % 1000000 * 1000;
    const char* k = getenv("SHARE_KINDS");
    listing_kinds = !k || atoi(k) != 0;
    const char* l = getenv("SHARE_PARALLEL_LOOKUPS");
    parallel_lookups = !l || atoi(l) != 0;
    const char* a = getenv("SHARE_ATTRIBUTES");
    attributes = a && atoi(a) != 0;
    // The delay is the round trip, not the round trip and the timer's slack
    // (50 us by default); the request threads inherit this.
    prctl(PR_SET_TIMERSLACK, 1UL);
    int status = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    free(options.root);
    return status;
}
