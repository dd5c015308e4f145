// SPDX-License-Identifier: GPL-3.0-or-later
// Files' own values: each replaces, for its file alone, what the settings
// and the per-file choices give; the preview tells and the run writes the
// same.

#include "engine/StampEngine.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// 8 kHz 16-bit mono: 8000 bytes are one beat at 120 bpm, 1.5 at 80 bpm.
TBytes WaveOf(std::size_t dataBytes)
{
    // The file starts with no "acid" chunk, so properties read back later can only come from the
    // run.
    return RiffWave({FmtChunk(), Chunk("data", Bytes(dataBytes, 5))});
}

// What the file's acid properties must hold after the run. RootNote is the note number written,
// not the index used in settings and own values: index 10 is read back as 69.
struct TExpected {
    std::uint16_t Beats;
    std::uint16_t RootNote;
    float Tempo;
};

TEST(OwnValues, ReplaceTheSettingsAndChoicesForTheirFileOnly)
{
    TStampJob loopFromFiles;
    loopFromFiles.Settings.AcidMode = AcidModeLoop;
    // Differs from the counts expected of the cases using this job, so falling back to the fixed
    // setting would show.
    loopFromFiles.Settings.Beats = 4;
    loopFromFiles.Choices.BeatsFromLength = true;
    loopFromFiles.Choices.CountTempoFromName = false;
    // At 120 bpm, 16000 bytes last one second and count as 2 beats; 12000 last 0.75 s, or 1.5
    // beats, which is no whole count. At an own tempo of 80 the same 12000 bytes are exactly 1
    // beat.
    loopFromFiles.Choices.CountTempo = 120;
    loopFromFiles.Choices.RootNoteFromName = true;
    TStampJob loopFixed;
    loopFixed.Settings.AcidMode = AcidModeLoop;
    loopFixed.Settings.Beats = 4;
    loopFixed.Settings.RootNoteIndex = 1; // C
    TStampJob diskFromName;
    diskFromName.Settings.AcidMode = AcidModeDiskBased;
    diskFromName.Choices.TempoFromName = true;

    struct TCase {
        const char* Label;
        TStampJob Job;
        const char* Name;
        std::size_t DataBytes;
        // In the order beats, root note index, tempo; {} leaves that value to the settings and
        // choices.
        TOwnValues Own;
        std::optional<TExpected> Written; // none: left as it is
    };
    const TCase cases[] = {
        {"beats replace the count from the length; the key still from the name",
         loopFromFiles,
         "Bass_F#m.wav",
         16000,
         {8, {}, {}},
         TExpected{8, 66, 0.0f}},
        {"a root note replaces the name's, which has none",
         loopFromFiles,
         "take07.wav",
         16000,
         {{}, 10, {}},
         TExpected{2, 69, 0.0f}},
        {"a tempo counts a length that is no whole count at the settings' tempo",
         loopFromFiles,
         "odd_Am.wav",
         12000,
         {{}, {}, 80},
         TExpected{1, 69, 0.0f}},
        {"without its own tempo that file is left", loopFromFiles, "odd_Am.wav", 12000, {}, std::nullopt},
        {"\"Don't Transpose\" as a file's own note", loopFixed, "Pad.wav", 8000, {{}, 0, {}}, TExpected{4, 60, 0.0f}},
        {"a tempo means nothing to a loop of fixed beats",
         loopFixed,
         "Pad.wav",
         8000,
         {{}, {}, 90},
         TExpected{4, 60, 0.0f}},
        {"a disk-based tempo where the name has none",
         diskFromName,
         "take07.wav",
         8000,
         {{}, {}, 97},
         TExpected{0, 0, 97.0f}},
        {"a disk-based tempo over the name's",
         diskFromName,
         "Drums_124bpm.wav",
         8000,
         {{}, {}, 100},
         TExpected{0, 0, 100.0f}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TTempDir dir;
        const std::string path = dir.File(c.Name);
        // The name carries both a tempo and a key, so the choices that read names have something
        // to find here.
        const std::string other = dir.File("other_120bpm_Am.wav");
        WriteBytes(path, WaveOf(c.DataBytes));
        // 16000 bytes are 8000 two-byte frames, the length given as TWaveLength{8000, 8000} below;
        // change both together.
        WriteBytes(other, WaveOf(16000));
        TStampJob job = c.Job;
        auto own = std::make_shared<TOwnValuesByPath>();
        // Without own values the map gets no entry for the path, rather than an empty one.
        if (!c.Own.Empty())
            (*own)[path] = c.Own;
        // Set before the previewer and the engine are built, so both work from the same map.
        job.OwnValues = own;

        std::vector<TFilePreview> forecasts;
        TStampPreviewer preview(job, [&](const std::string&, const TFilePreview& p) { forecasts.push_back(p); });
        preview.Add(path);
        preview.Add(other);
        preview.Finish();
        // Stops here on a wrong count, as the indexing below relies on one forecast per file, in
        // the order added.
        ASSERT_EQ(forecasts.size(), 2u);
        const TFilePreview forecast = forecasts[0];
        const TFilePreview otherForecast = forecasts[1];
        std::vector<bool> changed;
        // Runs after the preview has finished, because the run rewrites the files the preview
        // reads.
        TStampEngine run(job, dir.File("runs"), [&](const TStampEvent& e) { changed.push_back(e.Outcome.Changed()); });
        run.Add(path);
        run.Add(other);
        run.Finish(false);
        ASSERT_EQ(changed.size(), 2u);
        EXPECT_EQ(changed[0], c.Written.has_value());
        EXPECT_EQ(forecast.Changes, c.Written.has_value()) << forecast.Mark;

        const TAcidReading reading = ReadAcidProperties(path);
        if (c.Written) {
            // An assertion that ends the test, since the lines after it dereference Data.
            ASSERT_TRUE(reading.Data);
            EXPECT_EQ(reading.Data->BeatsLow, c.Written->Beats);
            EXPECT_EQ(reading.Data->RootNote, c.Written->RootNote);
            // Exact comparison holds because the expected tempos are whole numbers a float
            // represents exactly.
            EXPECT_EQ(reading.Data->Tempo, c.Written->Tempo);
        } else {
            EXPECT_FALSE(reading.Data);
        }
        // The file beside it gets what the settings and choices give it.
        const TFileValues plain = ResolveFileValues(c.Job.Settings, c.Job.Choices, other, TWaveLength{8000, 8000});
        const TAcidReading otherReading = ReadAcidProperties(other);
        EXPECT_TRUE(otherForecast.Changes);
        ASSERT_TRUE(otherReading.Data);
        // The plain values are resolved without the own values, so one leaking to this file would
        // show wherever it differs.
        EXPECT_EQ(otherReading.Data->BeatsLow, plain.Body.BeatsLow);
        EXPECT_EQ(otherReading.Data->RootNote, plain.Body.RootNote);
        EXPECT_EQ(otherReading.Data->Tempo, plain.Body.Tempo);
    }
}

} // namespace
