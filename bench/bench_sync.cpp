// SPDX-License-Identifier: GPL-3.0-or-later
// What a flush of the appended chunk before the size write costs: 10,000
// small WAV files stamped (appends) without and with SyncBeforeSize, in
// interleaved runs, in each folder named on the command line (a tmpfs and a
// disk, say). Prints the median time of each and their ratio.
//
//   bench_sync [-n FILES] [-r RUNS] FOLDER...

#include "acid/AcidChunkApi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

// A 46-byte PCM file: a 16-byte format chunk and 2 bytes of audio.
const unsigned char Wave[46] = {'R', 'I', 'F', 'F', 38,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
                                16,  0,   0,   0,   1,   0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,   0,
                                2,   0,   16,  0,   'd', 'a', 't', 'a', 2,    0,    0,   0,   0,    0};

bool WriteFresh(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, Wave, sizeof Wave) == static_cast<ssize_t>(sizeof Wave);
    return ::close(fd) == 0 && ok;
}

// Seconds to stamp every file once, after putting them back unstamped (not timed).
double StampAll(const std::vector<std::string>& files, bool sync)
{
    for (const std::string& f : files)
        if (!WriteFresh(f)) {
            std::fprintf(stderr, "cannot write %s\n", f.c_str());
            std::exit(1);
        }
    ::sync();
    TAcidRiffChunk chunk;
    chunk.AcidData.FlagsLow = AcidFlagsLoop;
    chunk.AcidData.RootNote = 69;
    chunk.AcidData.BeatsLow = 8;
    chunk.SyncBeforeSize = sync;
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t done = 0;
    for (const std::string& f : files)
        done += chunk.WriteToFile(f).Status == TWriteStatus::Appended;
    const auto t1 = std::chrono::steady_clock::now();
    if (done != files.size()) {
        std::fprintf(stderr, "only %zu of %zu files appended\n", done, files.size());
        std::exit(1);
    }
    return std::chrono::duration<double>(t1 - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

const char* FileSystem(const std::string& folder)
{
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0)
        return "?";
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x01021994UL: return "tmpfs";
    case 0xEF53UL: return "ext4";
    case 0x9123683EUL: return "btrfs";
    case 0x58465342UL: return "xfs";
    case 0x794C7630UL: return "overlayfs";
    default: return "other";
    }
}

} // namespace

int main(int argc, char** argv)
{
    int count = 10000, runs = 3;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-n" && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (a == "-r" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            folders.push_back(a);
    }
    if (folders.empty() || count <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_sync [-n FILES] [-r RUNS] FOLDER...\n");
        return 2;
    }
    for (const std::string& folder : folders) {
        char name[] = "/beatstamp-sync-XXXXXX";
        std::string dir = folder + name;
        if (!::mkdtemp(dir.data())) {
            std::fprintf(stderr, "cannot make a folder in %s\n", folder.c_str());
            return 1;
        }
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i)
            files.push_back(dir + "/loop" + std::to_string(i) + ".wav");
        std::vector<double> plain, synced;
        for (int r = 0; r < runs; ++r) {
            // Interleaved, so a change in the machine's load falls on both.
            plain.push_back(StampAll(files, false));
            synced.push_back(StampAll(files, true));
        }
        for (const std::string& f : files)
            ::unlink(f.c_str());
        ::rmdir(dir.c_str());
        const double a = Median(plain), b = Median(synced);
        std::printf("%s (%s): %d files, median of %d: without sync %.1f ms (%.1f us/file), with sync %.1f ms "
                    "(%.1f us/file): %.2fx\n",
                    folder.c_str(), FileSystem(folder), count, runs, a * 1e3, a * 1e6 / count, b * 1e3, b * 1e6 / count,
                    b / a);
    }
    return 0;
}
