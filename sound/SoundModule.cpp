// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundModule.h"

#include "sound/SoundAnalysis.h"
#include "sound/SoundFile.h"

#include <algorithm>
#include <cstring>

namespace {

// Offers the sound analysis through a plain C function. TModuleBytes turns the caller's read
// callback into the TSoundBytes that DecodeSound reads from, and the decoded samples go on to
// AnalyzeSound. Problem is filled when decoding fails; otherwise beats and note are copied where
// they were found.
class TModuleBytes : public TSoundBytes {
public:
    explicit TModuleBytes(const BeatstampSoundRead& read) : Read(read) {}
    std::uint64_t Size() const override { return Read.Size; }
    bool ReadAt(std::uint64_t offset, void* data, std::size_t count, std::size_t& got) override
    {
        return Read.ReadAt(Read.Context, offset, data, count, &got) != 0;
    }

private:
    const BeatstampSoundRead& Read;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void
beatstamp_sound_analyze(const BeatstampSoundRead* read, int tempo, int note, BeatstampSoundAnswer* answer)
{
    *answer = BeatstampSoundAnswer{};
    TModuleBytes bytes(*read);
    const TSoundDecode decoded = DecodeSound(bytes);
    if (!decoded.Ok) {
        // One byte is held back and the answer was zeroed above, so a text cut short still ends in
        // a zero.
        const std::size_t n = std::min(decoded.Problem.size(), sizeof answer->Problem - 1);
        std::memcpy(answer->Problem, decoded.Problem.data(), n);
        return;
    }
    // Set once decoding succeeds, even if neither beats nor a note is found.
    answer->Read = 1;
    const TSoundFacts facts = AnalyzeSound(decoded.Data, tempo != 0, note != 0);
    if (facts.Beats.Beats) {
        answer->HasBeats = 1;
        answer->Beats = *facts.Beats.Beats;
        answer->Bpm = facts.Beats.Bpm;
        answer->TempoSureness = facts.Beats.Sureness;
    }
    if (facts.Note.Class) {
        answer->HasNote = 1;
        answer->NoteClass = *facts.Note.Class;
        answer->NoteSureness = facts.Note.Sureness;
    }
}
