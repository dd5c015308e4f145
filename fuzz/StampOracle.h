#pragma once
// What a stamp may have done to a file, judged from the bytes before and
// after alone, with a chunk walk of its own rather than the writer's.

#include "acid/AcidChunkData.h"
#include "acid/WriteOutcome.h"

#include <cstdint>
#include <string>
#include <vector>

using TFuzzBytes = std::vector<std::uint8_t>;

// The body every fuzz stamp writes: no two of its bytes alike, so a shifted
// or partial write shows.
TAcidChunkData FuzzBody();

// Empty when the outcome and the bytes agree with one another and with the
// rules: unchanged with a reason; or exactly the 24 bytes at the start of the
// last "acid" chunk after the data chunk overwritten; or a chunk appended (32 or
// 33 bytes, RIFF size = new length - 8, nothing else touched but bytes 4 to
// 7); or a stranded chunk after the form adopted. Otherwise what is wrong.
std::string CheckStamp(const TFuzzBytes& before, const TFuzzBytes& after, const TWriteOutcome& outcome);

// Empty when a stamp that met a failing system call left the file as the
// outcome says: as before, as the clean stamp would (clean), or, when it
// admits failure, changed nowhere the clean stamp does not change it.
std::string CheckFaultedStamp(const TFuzzBytes& before, const TFuzzBytes& clean, const TFuzzBytes& after,
                              const TWriteOutcome& outcome);

TFuzzBytes ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size);
// A file on /dev/shm (or TMPDIR when there is none) for this process.
std::string ScratchPath(const char* tag);
// Stops the fuzzer with the message when it is not empty.
void Require(const std::string& problem);
