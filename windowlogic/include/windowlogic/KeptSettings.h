// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choices a window keeps from one start to the next, as texts under
// keys for whatever store the platform offers, and read back from there. A
// stored value that is missing, unreadable or out of range (an older
// version's file, a hand edit) gives that choice its default, never an
// error: the window always starts.

#include "acid/AcidSettings.h"
#include "acid/FileValues.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TKeptSettings {
    TAcidSettings Settings{};
    TValueChoices Choices{};
    bool KeepExisting = false;
    bool SubFolders = false;
    bool DetailsView = false;
    // Audition plays a click on the beats.
    bool ClickOnBeats = false;

    bool operator==(const TKeptSettings&) const;
};

// What a window starts with when nothing is kept: One Shot, 4 beats, no
// root note, 120 bpm, the beats the same for every file.
TKeptSettings DefaultKeptSettings();

using TKeptValues = std::vector<std::pair<std::string, std::string>>;
// Every choice under its key ("Mode", "Beats", "CountTempo"...).
TKeptValues KeptSettingsValues(const TKeptSettings& kept);
// The choices from a store; lookup gives a key's text, or none.
TKeptSettings ReadKeptSettings(const std::function<std::optional<std::string>(std::string_view key)>& lookup);
