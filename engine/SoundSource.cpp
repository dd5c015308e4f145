#include "engine/SoundSource.h"

#include "acid/AcidChunkApi.h"
#include "sound/SoundAnalysis.h"
#include "sound/SoundFile.h"

namespace {

class TRiffBytes : public TSoundBytes {
public:
    explicit TRiffBytes(TRiffFile& file) : File(file) {}
    std::uint64_t Size() const override { return File.Length(); }
    bool ReadAt(std::uint64_t offset, void* data, std::size_t count, std::size_t& got) override
    {
        // One call may bring less than asked before the end; the decoder
        // takes a short answer for the end.
        got = 0;
        while (got < count) {
            std::size_t n = 0;
            if (File.ReadUpTo(static_cast<std::uint8_t*>(data) + got, count - got, offset + got, n) != TRiffStatus::Ok)
                return false;
            if (n == 0)
                break;
            got += n;
        }
        return true;
    }

private:
    TRiffFile& File;
};

TSoundValues Analyze(TRiffFile& file, bool tempo, bool note)
{
    TSoundValues values;
    TRiffBytes bytes(file);
    const TSoundDecode decoded = DecodeSound(bytes);
    if (!decoded.Ok) {
        values.TempoProblem = decoded.Problem;
        return values;
    }
    const TSoundFacts facts = AnalyzeSound(decoded.Data, tempo, note);
    if (tempo) {
        if (facts.Beats.Beats) {
            values.Beats = facts.Beats.Beats;
            values.Tempo = facts.Beats.Bpm;
            values.TempoSureness = facts.Beats.Sureness;
        } else {
            values.TempoProblem = NoClearTempoText;
        }
    }
    if (note && facts.Note.Class) {
        values.RootNote = static_cast<std::uint16_t>(60 + *facts.Note.Class);
        values.NoteSureness = facts.Note.Sureness;
    }
    return values;
}

} // namespace

bool SoundAnalysisBuilt()
{
    return true;
}

TSoundSource SoundSourceFor(TRiffFile& file)
{
    return [&file](bool tempo, bool note) { return Analyze(file, tempo, note); };
}

TSoundSource SoundSourceAt(const std::string& path, TFileIo& io)
{
    return [path, &io](bool tempo, bool note) {
        TRiffFile file(io);
        if (const TWriteOutcome opened = OpenWaveFile(file, path, io, false); opened.Reason != TSkipReason::None) {
            TSoundValues values;
            values.TempoProblem = "cannot read the sound: " + opened.Text;
            return values;
        }
        return Analyze(file, tempo, note);
    };
}
