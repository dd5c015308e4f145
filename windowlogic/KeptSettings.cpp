// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/KeptSettings.h"

#include <charconv>
#include <cmath>

namespace {

// Gives a number only when the whole text is one decimal integer from low to high, both included.
// With 1 and 16, "16" passes, while "17", "4x", "+4", " 4" and an empty text give nothing.
std::optional<int> IntIn(const std::optional<std::string>& text, int low, int high)
{
    if (!text)
        return std::nullopt;
    int value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, error] = std::from_chars(text->data(), end, value);
    // A number too large for int comes back as an error; ptr short of end means something follows
    // the digits.
    if (error != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// Only these exact lower-case words count: "True", "1" or a missing value give nothing, and the
// reader then keeps its default.
std::optional<bool> Flag(const std::optional<std::string>& text)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

const char* FlagText(bool on)
{
    return on ? "true" : "false";
}

} // namespace

// Compares field by field, so a field added to one of these structs goes unnoticed here until it
// is added too. CountTempo is compared unrounded: 120.0 and 120.4 differ, although both are kept
// as "120".
bool TKeptSettings::operator==(const TKeptSettings& other) const
{
    const TAcidSettings& a = Settings;
    const TAcidSettings& b = other.Settings;
    const TValueChoices& c = Choices;
    const TValueChoices& d = other.Choices;
    return a.AcidMode == b.AcidMode && a.Beats == b.Beats && a.RootNoteIndex == b.RootNoteIndex &&
           a.UseTempo == b.UseTempo && a.Tempo == b.Tempo && c.BeatsFromLength == d.BeatsFromLength &&
           c.CountTempoFromName == d.CountTempoFromName && c.CountTempo == d.CountTempo &&
           c.RootNoteFromName == d.RootNoteFromName && c.TempoFromName == d.TempoFromName &&
           c.CountTempoFromSound == d.CountTempoFromSound && c.RootNoteFromSound == d.RootNoteFromSound &&
           c.TempoFromSound == d.TempoFromSound && KeepExisting == other.KeepExisting &&
           SubFolders == other.SubFolders && DetailsView == other.DetailsView && ClickOnBeats == other.ClickOnBeats;
}

// These are also the values ReadKeptSettings falls back on, key by key. Fields not set here keep
// what their types start them with.
TKeptSettings DefaultKeptSettings()
{
    TKeptSettings kept;
    kept.Settings.AcidMode = AcidModeOneShot;
    kept.Settings.Beats = 4;
    kept.Settings.RootNoteIndex = 0;
    kept.Settings.UseTempo = false;
    kept.Settings.Tempo = 120;
    kept.Choices.CountTempoFromName = true;
    kept.Choices.CountTempo = 120.0;
    return kept;
}

// Keys and spellings must stay in step with ReadKeptSettings: a key renamed on one side only is
// read back as its default. The count tempo is rounded to the nearest whole number, so 127.6 is
// kept as "128".
TKeptValues KeptSettingsValues(const TKeptSettings& kept)
{
    const TAcidSettings& s = kept.Settings;
    const TValueChoices& c = kept.Choices;
    // The count tempo is a whole number in the window.
    return {
        {"Mode", std::to_string(s.AcidMode)},
        {"Beats", std::to_string(s.Beats)},
        {"RootNote", std::to_string(s.RootNoteIndex)},
        {"UseTempo", FlagText(s.UseTempo)},
        {"Tempo", std::to_string(s.Tempo)},
        {"BeatsFromLength", FlagText(c.BeatsFromLength)},
        {"CountTempoFromName", FlagText(c.CountTempoFromName)},
        {"CountTempoFromSound", FlagText(c.CountTempoFromSound)},
        {"CountTempo", std::to_string(static_cast<int>(std::lround(c.CountTempo)))},
        {"RootNoteFromName", FlagText(c.RootNoteFromName)},
        {"RootNoteFromSound", FlagText(c.RootNoteFromSound)},
        {"TempoFromName", FlagText(c.TempoFromName)},
        {"KeepExisting", FlagText(kept.KeepExisting)},
        {"SubFolders", FlagText(kept.SubFolders)},
        {"View", kept.DetailsView ? "details" : "list"},
        {"ClickOnBeats", FlagText(kept.ClickOnBeats)},
    };
}

// Starts from the defaults and replaces each value whose text passes its check, so a bad value
// costs only itself: with Beats as "abc", the beats stay 4 and the other keys are still read.
TKeptSettings ReadKeptSettings(const std::function<std::optional<std::string>(std::string_view key)>& lookup)
{
    TKeptSettings kept = DefaultKeptSettings();
    TAcidSettings& s = kept.Settings;
    TValueChoices& c = kept.Choices;
    // The range check relies on AcidModeOneShot being the lowest mode number and AcidModeDiskBased
    // the highest.
    s.AcidMode = IntIn(lookup("Mode"), AcidModeOneShot, AcidModeDiskBased).value_or(s.AcidMode);
    s.Beats = IntIn(lookup("Beats"), BeatsMin, BeatsMax).value_or(s.Beats);
    // The last valid index is one below the number of items, so a kept index can never point past
    // RootNoteItems.
    s.RootNoteIndex =
        IntIn(lookup("RootNote"), 0, static_cast<int>(RootNoteItems.size()) - 1).value_or(s.RootNoteIndex);
    s.UseTempo = Flag(lookup("UseTempo")).value_or(s.UseTempo);
    s.Tempo = IntIn(lookup("Tempo"), TempoMin, TempoMax).value_or(s.Tempo);
    c.BeatsFromLength = Flag(lookup("BeatsFromLength")).value_or(c.BeatsFromLength);
    c.CountTempoFromName = Flag(lookup("CountTempoFromName")).value_or(c.CountTempoFromName);
    c.CountTempoFromSound = Flag(lookup("CountTempoFromSound")).value_or(c.CountTempoFromSound);
    // The cast gives value_or an int to fall back on; the default is the whole number 120, so
    // nothing is lost.
    c.CountTempo = IntIn(lookup("CountTempo"), TempoMin, TempoMax).value_or(static_cast<int>(c.CountTempo));
    c.RootNoteFromName = Flag(lookup("RootNoteFromName")).value_or(c.RootNoteFromName);
    c.RootNoteFromSound = Flag(lookup("RootNoteFromSound")).value_or(c.RootNoteFromSound);
    c.TempoFromName = Flag(lookup("TempoFromName")).value_or(c.TempoFromName);
    kept.KeepExisting = Flag(lookup("KeepExisting")).value_or(kept.KeepExisting);
    kept.SubFolders = Flag(lookup("SubFolders")).value_or(kept.SubFolders);
    const std::optional<std::string> view = lookup("View");
    // Any other word, or none, keeps the default view.
    kept.DetailsView = view == "details" ? true : view == "list" ? false : kept.DetailsView;
    kept.ClickOnBeats = Flag(lookup("ClickOnBeats")).value_or(kept.ClickOnBeats);
    return kept;
}
