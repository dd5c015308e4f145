// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus for the fuzz targets into a folder, one file per
// layout. With --fault-prefix each file starts with three bytes that pick a
// failing call.

#include "fuzz/SeedLayouts.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--fault-prefix]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const bool prefixed = argc > 2 && std::string(argv[2]) == "--fault-prefix";
    for (const auto& [name, bytes] : SeedLayouts()) {
        std::ofstream out(folder + "/" + name + ".wav", std::ios::binary);
        if (prefixed) {
            // Fail the first write with a full disk.
            const char pick[3] = {5, 0, 0};
            out.write(pick, sizeof pick);
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
