// SPDX-License-Identifier: GPL-3.0-or-later
// The choices kept between starts: what is stored is read back, and what
// cannot be read back gives way to the default.

#include "windowlogic/KeptSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using TStore = std::map<std::string, std::string, std::less<>>;

// Lets the map stand in for the real storage. A missing key comes back as nullopt and not as an
// empty string, so a choice that was never stored differs from one stored empty. The std::less<>
// in the map's type is what allows find to take a string_view.
TKeptSettings ReadFrom(const TStore& store)
{
    return ReadKeptSettings([&](std::string_view key) -> std::optional<std::string> {
        const auto found = store.find(key);
        return found == store.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
}

TStore Stored(const TKeptSettings& kept)
{
    TStore store;
    // emplace refuses a key that is already there, so two choices under one key fail the test
    // instead of one silently overwriting the other.
    for (const auto& [key, value] : KeptSettingsValues(kept))
        EXPECT_TRUE(store.emplace(key, value).second) << "two choices under " << key;
    return store;
}

TEST(KeptSettings, EveryChoiceComesBackAsItWasStored)
{
    TKeptSettings kept = DefaultKeptSettings();
    // The 10000, 12 and 240 lie one below the 10001, 13 and 241 refused in the next test, so the
    // upper ends of the ranges are shown to be read back.
    kept.Settings = {AcidModeDiskBased, 10000, 12, true, 240};
    kept.Choices.BeatsFromLength = true;
    kept.Choices.CountTempoFromName = false;
    kept.Choices.CountTempoFromSound = true;
    kept.Choices.CountTempo = 60;
    kept.Choices.RootNoteFromName = true;
    kept.Choices.RootNoteFromSound = true;
    kept.Choices.TempoFromName = true;
    kept.KeepExisting = true;
    kept.SubFolders = true;
    kept.DetailsView = true;
    kept.ClickOnBeats = true;
    EXPECT_EQ(ReadFrom(Stored(kept)), kept);
    EXPECT_EQ(ReadFrom(Stored(DefaultKeptSettings())), DefaultKeptSettings());
    // Nothing stored: a first start.
    EXPECT_EQ(ReadFrom({}), DefaultKeptSettings());
}

TEST(KeptSettings, AValueThatCannotBeReadBackTakesItsDefault)
{
    struct TCase {
        const char* Key;
        const char* Value;
    };
    // Besides numbers out of range, the rows hold text that is only partly a number ("8 beats",
    // "120.5") and near misses of a yes or no ("1", "TRUE", " true").
    const TCase cases[] = {
        {"Mode", "0"},
        {"Mode", "4"},
        {"Mode", "loop"},
        {"Beats", "0"},
        {"Beats", "10001"},
        {"Beats", "8 beats"},
        {"Beats", ""},
        {"Beats", "-4"},
        {"RootNote", "13"},
        {"RootNote", "-1"},
        {"Tempo", "59"},
        {"Tempo", "241"},
        {"Tempo", "120.5"},
        {"CountTempo", "300"},
        {"UseTempo", "yes"},
        {"KeepExisting", "1"},
        {"View", "icons"},
        {"SubFolders", "TRUE"},
        {"ClickOnBeats", " true"},
    };
    // Each row starts from a full set of stored defaults, so exactly one value in it is bad.
    const TKeptSettings defaults = DefaultKeptSettings();
    for (const TCase& c : cases) {
        TStore store = Stored(defaults);
        // A neighbour that reads well is kept: one bad value spoils only itself.
        store["Beats"] = c.Key == std::string("Beats") ? c.Value : "16";
        // For Tempo=59 the store holds Beats 16 and the bad tempo, and the defaults with Beats 16
        // are expected. A row about Beats has put its bad value in above, so there the default
        // count is expected. The std::string makes this a comparison of text and not of pointers.
        if (c.Key != std::string("Beats"))
            store[c.Key] = c.Value;
        TKeptSettings expected = defaults;
        expected.Settings.Beats = c.Key == std::string("Beats") ? defaults.Settings.Beats : 16;
        EXPECT_EQ(ReadFrom(store), expected) << c.Key << "=" << c.Value;
    }
}

} // namespace
