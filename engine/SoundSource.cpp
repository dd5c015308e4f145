// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SoundSource.h"

#include "acid/AcidChunkApi.h"
#include "sound/SoundModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

// POSIX: the analysis is a module loaded the first time it is asked for.

namespace {

// Turns a wave file into tempo, beats and root note by way of an analysis module loaded with
// dlopen. Both factories return a closure that does no work until it is called; the call reaches
// Analyze, which gets the entry point from Module and hands it ReadAt as the way to the file's
// bytes. The load result is shared by the whole process, and a failed load comes back as
// TempoProblem text.
struct TModule {
    BeatstampSoundAnalyze Analyze = nullptr;
    std::string Problem;
};

std::string ModulePath()
{
    // An empty variable counts as unset.
    if (const char* path = std::getenv("BEATSTAMP_SOUND_MODULE"); path && *path)
        return path;
    // Beside the program's own folder, as built and as installed.
    std::string self(4096, '\0');
    // readlink adds no terminator and cuts a long path silently, so an answer that fills the
    // buffer may be incomplete and is dropped for the installed path.
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= self.size())
        return BEATSTAMP_SOUND_MODULE_INSTALLED;
    self.resize(static_cast<std::size_t>(n));
    // Keeps the slash: "/opt/x/bin/app" gives "/opt/x/bin/" before the suffix.
    return self.substr(0, self.rfind('/') + 1) + BEATSTAMP_SOUND_MODULE_FROM_BIN;
}

const TModule& Module()
{
    static TModule module;
    static std::once_flag once;
    // Runs once even when many threads ask together; a failed load is kept too, not tried again.
    // The handle is never closed, so Analyze stays valid.
    std::call_once(once, [] {
        const std::string path = ModulePath();
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            module.Problem = "cannot load the sound analysis: " + std::string(why ? why : path.c_str());
            return;
        }
        module.Analyze = reinterpret_cast<BeatstampSoundAnalyze>(::dlsym(handle, SoundModuleEntry));
        if (!module.Analyze)
            module.Problem = "cannot load the sound analysis: " + path + " has no " + SoundModuleEntry;
    });
    return module;
}

int ReadAt(void* context, std::uint64_t offset, void* data, std::size_t count, std::size_t* got)
{
    // One call may bring less than asked before the end; the decoder takes
    // a short answer for the end.
    auto& file = *static_cast<TRiffFile*>(context);
    *got = 0;
    // Returns 0 for a read error; reaching the end is a success with *got below count.
    while (*got < count) {
        std::size_t n = 0;
        if (file.ReadUpTo(static_cast<std::uint8_t*>(data) + *got, count - *got, offset + *got, n) != TRiffStatus::Ok)
            return 0;
        if (n == 0)
            break;
        *got += n;
    }
    return 1;
}

TSoundValues Analyze(TRiffFile& file, bool tempo, bool note)
{
    TSoundValues values;
    const TModule& module = Module();
    if (!module.Analyze) {
        values.TempoProblem = module.Problem;
        return values;
    }
    const BeatstampSoundRead read{&file, file.Length(), ReadAt};
    BeatstampSoundAnswer answer{};
    module.Analyze(&read, tempo ? 1 : 0, note ? 1 : 0, &answer);
    if (!answer.Read) {
        // Ends the text inside its array, however much the module filled.
        answer.Problem[sizeof answer.Problem - 1] = '\0';
        values.TempoProblem = answer.Problem;
        return values;
    }
    if (tempo) {
        if (answer.HasBeats) {
            values.Beats = answer.Beats;
            values.Tempo = answer.Bpm;
            values.TempoSureness = answer.TempoSureness;
        } else {
            values.TempoProblem = NoClearTempoText;
        }
    }
    if (note && answer.HasNote) {
        // NoteClass 9 gives root note 69.
        values.RootNote = static_cast<std::uint16_t>(60 + answer.NoteClass);
        values.NoteSureness = answer.NoteSureness;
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
    // Holds a reference, so the file must outlive the returned source.
    return [&file](bool tempo, bool note) { return Analyze(file, tempo, note); };
}

TSoundSource SoundSourceAt(const std::string& path, TFileIo& io)
{
    // The path is copied, but io must outlive the source. Each call opens the file afresh.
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
