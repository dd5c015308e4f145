// Writes the seed corpus for the fuzz targets into a folder: small WAV files
// in every layout the writer tells apart, built byte by byte. With
// --fault-prefix each file starts with three bytes that pick a failing call.

#include "support/WavBytes.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--fault-prefix]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const bool prefixed = argc > 2 && std::string(argv[2]) == "--fault-prefix";

    const TBytes audio = Bytes(10, 0x5A);
    const TBytes odd = Bytes(9, 0xA5);
    const TBytes acid = Bytes(24, 0x33);
    const TBytes plain = RiffWave({FmtChunk(), Chunk("data", audio)});
    TBytes badSize = plain;
    SetLe32(badSize, 40, 1000);
    const std::vector<std::pair<std::string, TBytes>> files = {
        {"plain", plain},
        {"odd-padded", RiffWave({FmtChunk(), Chunk("data", odd)})},
        {"pad-missing", RiffWave({FmtChunk(), Chunk("data", odd, false)})},
        {"list-after", RiffWave({FmtChunk(), Chunk("data", audio), Chunk("LIST", Bytes(13, 0x4C))})},
        {"acid-after", RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", acid)})},
        {"acid-larger", RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", Bytes(30, 1))})},
        {"acid-small", RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", Bytes(20, 1))})},
        {"acid-before", RiffWave({FmtChunk(), Chunk("acid", acid), Chunk("data", audio)})},
        {"acid-first", RiffWave({Chunk("acid", acid), FmtChunk(), Chunk("data", audio)})},
        {"two-acids", RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", acid), Chunk("acid", acid)})},
        {"fmt-18", RiffWave({FmtChunk(18), Chunk("data", audio)})},
        {"fmt-50", RiffWave({FmtChunk(50), Chunk("data", audio)})},
        {"no-fmt", RiffWave({Chunk("data", audio)})},
        {"no-data", RiffWave({FmtChunk()})},
        {"data-before-fmt", RiffWave({Chunk("data", audio), FmtChunk()})},
        {"stranded", Concat({plain, Chunk("acid", acid)})},
        {"stranded-after-pad",
         Concat({RiffWave({FmtChunk(), Chunk("data", odd, false)}), Bytes(1, 0), Chunk("acid", acid)})},
        {"extra-data", Concat({plain, Bytes(7, 0xEE)})},
        {"stray-byte", Concat({plain, Bytes(1, 0)})},
        {"truncated", TBytes(plain.begin(), plain.end() - 3)},
        {"damaged-chunk", badSize},
        {"rifx", RiffForm("RIFX", "WAVE", {FmtChunk(), Chunk("data", audio)})},
        {"rf64", RiffForm("RF64", "WAVE", {FmtChunk(), Chunk("data", audio)})},
        {"avi", RiffForm("RIFF", "AVI ", {FmtChunk(), Chunk("data", audio)})},
        {"short", Bytes(11, 0)},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : files) {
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
