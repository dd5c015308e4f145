// SPDX-License-Identifier: GPL-3.0-or-later
// bench_list_waves FOLDER: prints the path of every WAV file below FOLDER,
// one a line, so that it can be timed against `find FOLDER -iname '*.wav'`.

#include "search/FindWaveFiles.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: bench_list_waves FOLDER\n", stderr);
        return 2;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    // Printed batch by batch as the search goes, as beatstamp-cli stamps.
    TSearchControl control;
    control.OnBatch = [](std::vector<std::string>& batch) {
        for (const std::string& path : batch) {
            std::fwrite(path.data(), 1, path.size(), stdout);
            std::fputc('\n', stdout);
        }
        return true;
    };
    SearchWaveFiles(argv[1], true, control);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
