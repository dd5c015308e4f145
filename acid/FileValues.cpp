// SPDX-License-Identifier: GPL-3.0-or-later
#include "acid/FileValues.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// Works out the tempo, beat count and root note for a single file from its name, length and sound,
// and puts the result into words. A name is cut to its base and then searched for numbers and key
// tokens; two untagged tempo candidates or two different keys give no value. ResolveFileValues
// starts from the common settings, asks the name before the sound, and returns either a body to
// write or a problem with its reason. ApplyOwnValues has to run before it, because it works by
// switching off the choices that would replace a file's own value.
constexpr std::string_view SharpSign = "\xE2\x99\xAF"; // U+266F
constexpr std::string_view FlatSign = "\xE2\x99\xAD";  // U+266D

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, independent of the locale; bytes beyond ASCII have to match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// One character of a name. Names are bytes; we read them as UTF-8 so that a
// letter such as "é" or a dash such as "–" is one character. A byte that is
// no valid UTF-8 counts as a letter: it neither splits a key token nor lets a
// number stand alone, so a name we cannot read gives no value rather than a
// wrong one.
struct TChar {
    char32_t Code = 0;
    std::size_t Size = 1;
    bool Valid = false;
};

// Needs i < s.size(). A failed decode returns the default TChar, whose size of 1 lets a caller
// step on by one byte and try again.
TChar DecodeAt(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t size = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        size = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4;
        code = lead & 0x07;
    } else {
        return {};
    }
    // A sequence cut off by the end of the name is invalid; without this check the loop below
    // would read past the view.
    if (i + size > s.size())
        return {};
    for (std::size_t k = 1; k < size; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by sequence length, this holds the smallest code that needs that many bytes. It
    // rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates and codes above
    // U+10FFFF are no characters either.
    static constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[size] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, size, true};
}

// The character that ends just before byte `end`.
TChar DecodeBefore(std::string_view s, std::size_t end)
{
    // Needs end > 0, or the subtraction wraps around. The loop steps back over at most three
    // continuation bytes, since a UTF-8 character has no more than four bytes.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    const TChar c = DecodeAt(s, start);
    // The character found must end exactly at `end`. With a stray continuation byte after a
    // complete character it ends earlier, and the result is then invalid, which counts as a
    // letter.
    if (c.Valid && start + c.Size == end)
        return c;
    return {};
}

// Punctuation, spaces and symbols outside ASCII that people put between the
// words of a name. Everything else beyond ASCII is taken for a letter.
bool IsOtherSeparator(char32_t c)
{
    if (c >= 0x80 && c <= 0xBF)
        return c != 0xAA && c != 0xB5 && c != 0xBA; // ª µ º are letters
    return c == 0xD7 || c == 0xF7                   // × ÷
           || (c >= 0x2000 && c <= 0x206F)          // spaces, dashes, quotes
           || (c >= 0x2190 && c <= 0x2BFF)          // arrows, maths, symbols (♯ ♭ too)
           || (c >= 0x3000 && c <= 0x303F)          // CJK spaces and punctuation
           || (c >= 0xFE30 && c <= 0xFE4F)          // compatibility forms
           || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65)       // full-width punctuation
           || (c >= 0x1F000 && c <= 0x1FAFF); // emoji
}

bool IsLetterOrDigit(const TChar& c)
{
    if (!c.Valid)
        return true;
    if (c.Code < 0x80)
        return IsAsciiDigit(static_cast<char>(c.Code)) || IsAsciiLetter(static_cast<char>(c.Code));
    // Letters such as "é" (U+00E9) are in none of the separator ranges and so hold a word
    // together.
    return !IsOtherSeparator(c.Code);
}

// A number in a name: digits, and a decimal part when a '.' is followed by a
// digit.
struct TNumber {
    std::size_t Begin = 0;
    std::size_t End = 0;
    bool Whole = true;
    std::optional<double> Value; // none when it does not fit a double
};

// Collects the numbers from left to right without judging them; TaggedBpm and StandsAlone decide
// later what each may mean. "1.2.3" gives 1.2 and then 3, because a number takes at most one
// decimal part.
std::vector<TNumber> NumbersIn(std::string_view s)
{
    std::vector<TNumber> numbers;
    std::size_t i = 0;
    while (i < s.size()) {
        if (!IsAsciiDigit(s[i])) {
            ++i;
            continue;
        }
        TNumber n;
        n.Begin = i;
        while (i < s.size() && IsAsciiDigit(s[i]))
            ++i;
        // The digit after the point is required, so in "120. take" the number stays the whole 120
        // and the point is left as a separator.
        if (i + 1 < s.size() && s[i] == '.' && IsAsciiDigit(s[i + 1])) {
            n.Whole = false;
            ++i;
            while (i < s.size() && IsAsciiDigit(s[i]))
                ++i;
        }
        n.End = i;
        double value = 0;
        const auto [ptr, ec] = std::from_chars(s.data() + n.Begin, s.data() + n.End, value);
        // A run of digits too long for a double is still recorded, but without a value, and both
        // passes of TempoFromName skip it.
        if (ec == std::errc() && ptr == s.data() + n.End)
            n.Value = value;
        numbers.push_back(n);
    }
    return numbers;
}

bool IsTagJoiner(char c)
{
    return c == ' ' || c == '_' || c == '-';
}

// Accepts "bpm" in any case on either side of the number, directly or across a single joiner:
// "120bpm", "120 BPM" and "bpm_120" all count, while "120 - bpm" does not.
bool TaggedBpm(std::string_view s, const TNumber& n)
{
    const std::string_view after = s.substr(n.End);
    if (StartsWithNoCase(after, "bpm"))
        return true;
    if (!after.empty() && IsTagJoiner(after[0]) && StartsWithNoCase(after.substr(1), "bpm"))
        return true;
    const std::string_view before = s.substr(0, n.Begin);
    const auto endsWithBpm = [](std::string_view t) {
        return t.size() >= 3 && EqualsNoCase(t.substr(t.size() - 3), "bpm");
    };
    if (endsWithBpm(before))
        return true;
    return !before.empty() && IsTagJoiner(before.back()) && endsWithBpm(before.substr(0, before.size() - 1));
}

// True when neither neighbour is a letter or digit. "loop_120" passes because '_' is a separator,
// while "loop120" and "120x" do not. The start and end of the name count as free sides.
bool StandsAlone(std::string_view s, const TNumber& n)
{
    if (n.Begin > 0 && IsLetterOrDigit(DecodeBefore(s, n.Begin)))
        return false;
    return n.End >= s.size() || !IsLetterOrDigit(DecodeAt(s, n.End));
}

// Characters a key token is made of; the rest split the name.
std::size_t TokenCharSize(std::string_view s, std::size_t i)
{
    if (s[i] == '#')
        return 1;
    // The sharp and flat signs must be tested before the general rule: IsOtherSeparator counts
    // them among the symbols, so the key token "F♯m" would otherwise be split after the F.
    if (s.substr(i).starts_with(SharpSign))
        return SharpSign.size();
    if (s.substr(i).starts_with(FlatSign))
        return FlatSign.size();
    const TChar c = DecodeAt(s, i);
    return IsLetterOrDigit(c) ? c.Size : 0;
}

// Reads a whole token as a key and gives its root as a note from 60 to 71. The key letter must be
// upper case and a flat 'b' lower case, so "Bb" is B flat, 11 - 1 = 10, note 70. Major and minor
// give the same root.
std::optional<std::uint16_t> KeyRoot(std::string_view token)
{
    static constexpr int semitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (token.empty() || token[0] < 'A' || token[0] > 'G')
        return std::nullopt;
    int semitone = semitones[token[0] - 'A'];
    std::string_view rest = token.substr(1);
    if (rest.starts_with('#')) {
        semitone += 1;
        rest.remove_prefix(1);
    } else if (rest.starts_with(SharpSign)) {
        semitone += 1;
        rest.remove_prefix(SharpSign.size());
    } else if (rest.starts_with('b')) {
        semitone -= 1;
        rest.remove_prefix(1);
    } else if (rest.starts_with(FlatSign)) {
        semitone -= 1;
        rest.remove_prefix(FlatSign.size());
    }
    // All that is left of the token must be one of these, so "Cat" and "C4" are no keys. Adding 12
    // before the modulo keeps the result in the octave from 60: Cb is -1 and becomes 71, B# is 12
    // and becomes 60.
    static constexpr std::array<std::string_view, 6> suffixes = {"", "m", "min", "minor", "maj", "major"};
    for (const std::string_view suffix : suffixes)
        if (EqualsNoCase(rest, suffix))
            return static_cast<std::uint16_t>(60 + (semitone + 12) % 12);
    return std::nullopt;
}

std::string FixedTwo(double value)
{
    // A value too long for the buffer becomes "?" as a whole rather than being cut to a wrong
    // number.
    std::array<char, 64> buf{};
    const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(buf.data(), ptr) : std::string("?");
}

TFileValues Leave(TValueProblem problem, std::string reason)
{
    TFileValues out;
    out.Problem = problem;
    out.Reason = std::move(reason);
    return out;
}

} // namespace

// The result is a view into the caller's text and lives no longer than that text does. Folders are
// dropped first, so a number or key in a folder's name cannot be taken for the file's.
std::string_view BaseNameOf(std::string_view fileName)
{
#ifdef _WIN32
    // "\" is Windows' delimiter, and "/" is taken as one too.
    const std::size_t slash = fileName.find_last_of("\\/");
#else
    const std::size_t slash = fileName.rfind('/');
#endif
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    if (fileName.size() >= 4 && EqualsNoCase(fileName.substr(fileName.size() - 4), ".wav"))
        fileName.remove_suffix(4);
    return fileName;
}

// A tagged number wins over any untagged one, and the first tagged number within the limits is
// taken. Only when there is none does the second pass look for a lone whole number, so a decimal
// such as 127.5 needs its "bpm".
std::optional<double> TempoFromName(std::string_view fileName)
{
    const std::string_view name = BaseNameOf(fileName);
    const std::vector<TNumber> numbers = NumbersIn(name);
    for (const TNumber& n : numbers)
        if (n.Value && *n.Value >= NameTempoMin && *n.Value <= NameTempoMax && TaggedBpm(name, n))
            return n.Value;
    std::optional<double> found;
    for (const TNumber& n : numbers) {
        if (!n.Whole || !n.Value || *n.Value < TempoMin || *n.Value > TempoMax || !StandsAlone(name, n))
            continue;
        // Even the same number twice counts as two candidates here, unlike keys, where repeats of
        // one root agree.
        if (found)
            return std::nullopt; // two candidates: we cannot tell which one is meant
        found = n.Value;
    }
    return found;
}

// Splits the name into runs of token characters and tries each run as a key. Digits belong to a
// run, so "A2" is one token and no key.
std::optional<std::uint16_t> RootNoteFromName(std::string_view fileName)
{
    const std::string_view name = BaseNameOf(fileName);
    std::optional<std::uint16_t> root;
    std::size_t i = 0;
    while (i < name.size()) {
        std::size_t size = TokenCharSize(name, i);
        if (size == 0) {
            // Steps over the whole separator; moving one byte into a multi-byte dash would leave
            // invalid bytes, which count as letters and would spoil the next token.
            i += DecodeAt(name, i).Size;
            continue;
        }
        const std::size_t begin = i;
        while (i < name.size() && (size = TokenCharSize(name, i)) != 0)
            i += size;
        const std::optional<std::uint16_t> key = KeyRoot(name.substr(begin, i - begin));
        if (!key)
            continue;
        // Only differing roots conflict: "A_Am" gives 69 twice and is accepted, while "A_C" gives
        // no value.
        if (root && *root != *key)
            return std::nullopt;
        root = key;
    }
    return root;
}

// Gives the shortest text that reads back as the same double, so 120.0 shows as "120".
std::string TempoText(double tempo)
{
    std::array<char, 64> buf{};
    const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), tempo);
    return ec == std::errc() ? std::string(buf.data(), ptr) : std::string("?");
}

// On success Beats is set; otherwise Problem and Reason are. Once the rate is known not to be
// zero, Counted is filled in either way.
TBeatsResult BeatsFromLength(std::uint64_t frames, std::uint32_t sampleRate, double tempo)
{
    TBeatsResult result;
    if (sampleRate == 0) {
        result.Problem = TValueProblem::NoLength;
        result.Reason = "no usable length";
        return result;
    }
    // Seconds times beats per second: 88200 frames at 44100 Hz are 2 s, and at 120 bpm that makes
    // 2 * 120 / 60 = 4 beats.
    result.Counted = static_cast<double>(frames) / sampleRate * tempo / 60.0;
    const double nearest = std::round(result.Counted);
    // The rounding error of the division is far below a millionth of a beat;
    // the slack keeps a count exactly 0.05 away on the taken side.
    const bool whole = nearest >= 1.0 && std::fabs(result.Counted - nearest) <= BeatsTolerance + 1e-9;
    const std::string at = " beats at " + TempoText(tempo) + " bpm";
    if (!whole) {
        result.Problem = TValueProblem::NotWholeBeats;
        result.Reason = FixedTwo(result.Counted) + at + ", not a whole number";
    } else if (nearest > BeatsMax) {
        result.Problem = TValueProblem::TooManyBeats;
        result.Reason = FixedTwo(result.Counted) + at + ", more than " + std::to_string(BeatsMax);
    } else {
        result.Beats = static_cast<std::uint32_t>(nearest);
    }
    return result;
}

// A zero sample rate gives no length, so it is refused before a beat count is tried. Zero frames
// do pass here and are refused later as not a whole number of beats.
std::optional<TWaveLength> WaveLengthOf(const std::optional<TWaveFormat>& format)
{
    if (!format || format->SampleRate == 0)
        return std::nullopt;
    return TWaveLength{format->Frames, format->SampleRate};
}

std::string FileValuesText(const TAcidSettings& base, const TValueChoices& choices, const TFileValues& values)
{
    const TAcidChunkData& d = values.Body;
    if (base.AcidMode == AcidModeLoop) {
        static constexpr std::array<const char*, 12> names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                              "F#", "G",  "G#", "A",  "A#", "B"};
        // The stored note cannot settle this, since "Don't Transpose" and C are both written as
        // 60. The flags and choices tell them apart: a C found in the name or sound leaves both
        // flags false and shows as "C".
        const bool dontTranspose = values.NoKeyInName || values.NoClearPitch ||
                                   (!choices.RootNoteFromName && !choices.RootNoteFromSound && base.RootNoteIndex == 0);
        // Names cover only 60 to 71; any other note is shown as its number instead of indexing
        // outside the table.
        const std::string note = dontTranspose                          ? std::string(RootNoteItems[0])
                                 : d.RootNote >= 60 && d.RootNote <= 71 ? names[d.RootNote - 60]
                                                                        : std::to_string(d.RootNote);
        return "loop, " + std::to_string(d.BeatsLow) + (d.BeatsLow == 1 ? " beat, " : " beats, ") + note;
    }
    if (base.AcidMode == AcidModeDiskBased) {
        if (d.FlagsLow != AcidFlagsDiskBasedTempo)
            return "disk-based";
        // The float as stored, in its shortest form: 127.3, not 127.30000305.
        std::array<char, 64> buf{};
        const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d.Tempo);
        return "disk-based, " + (ec == std::errc() ? std::string(buf.data(), ptr) : std::string("?")) + " bpm";
    }
    return "one-shot";
}

// Only choices that act in the current mode count. The sources of the counting tempo are not asked
// about, because they have an effect only through BeatsFromLength.
bool ValuesPerFile(const TAcidSettings& base, const TValueChoices& choices)
{
    if (base.AcidMode == AcidModeLoop)
        return choices.BeatsFromLength || choices.RootNoteFromName || choices.RootNoteFromSound;
    if (base.AcidMode == AcidModeDiskBased)
        return choices.TempoFromName || choices.TempoFromSound;
    return false;
}

// A value set for one file replaces the common one, and the matching choices are switched off
// because ResolveFileValues would otherwise overwrite or refuse it. One-shot mode takes none of
// these values.
void ApplyOwnValues(TAcidSettings& base, TValueChoices& choices, const TOwnValues& own)
{
    if (base.AcidMode == AcidModeLoop) {
        if (own.Beats) {
            base.Beats = *own.Beats;
            // Own beats settle the count, so an own tempo given beside them is ignored in loop
            // mode.
            choices.BeatsFromLength = false;
        } else if (own.Tempo && choices.BeatsFromLength) {
            // In loop mode a tempo is not stored; it only serves to count beats from the length,
            // which is why BeatsFromLength stays on.
            choices.CountTempo = *own.Tempo;
            choices.CountTempoFromName = false;
            choices.CountTempoFromSound = false;
        }
        if (own.RootNoteIndex) {
            base.RootNoteIndex = *own.RootNoteIndex;
            choices.RootNoteFromName = false;
            choices.RootNoteFromSound = false;
        }
    } else if (base.AcidMode == AcidModeDiskBased && own.Tempo) {
        // Without this, BuildAcidChunkData would leave the tempo out and write plain disk-based
        // flags.
        base.UseTempo = true;
        base.Tempo = *own.Tempo;
        choices.TempoFromName = false;
        choices.TempoFromSound = false;
    }
}

// Tells whether the sound may be needed, not that it will be: ResolveFileValues does not ask it
// for a value the name has already given.
bool ValuesFromSound(const TAcidSettings& base, const TValueChoices& choices)
{
    if (base.AcidMode == AcidModeLoop)
        return (choices.BeatsFromLength && choices.CountTempoFromSound) || choices.RootNoteFromSound;
    if (base.AcidMode == AcidModeDiskBased)
        return choices.TempoFromSound;
    return false;
}

// A mark starts with a space so that it can be appended directly to other text; with nothing to
// report the result is empty.
std::string NoKeyMark(bool noKeyInName, bool noClearPitch)
{
    if (noKeyInName && noClearPitch)
        return " (no key in the name, no clear pitch in the sound)";
    if (noKeyInName)
        return " " + std::string(NoKeyInNameText);
    if (noClearPitch)
        return " " + std::string(NoClearPitchText);
    return {};
}

namespace {

std::string FixedOne(double value)
{
    std::array<char, 64> buf{};
    const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(buf.data(), ptr) : std::string("?");
}

// Clamped first, so the text stays between 0% and 100%; 0.873 gives "87% sure".
std::string Sure(double sureness)
{
    return std::to_string(static_cast<int>(std::lround(std::clamp(sureness, 0.0, 1.0) * 100.0))) + "% sure";
}

// Joins several findings with "; ", so a tempo and a root note from the same sound share one line.
void SayFromSound(TFileValues& out, const std::string& what)
{
    out.FromSound += out.FromSound.empty() ? what : "; " + what;
}

std::string NoteName(std::uint16_t note)
{
    static constexpr std::array<const char*, 12> names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
    return names[note % 12];
}

} // namespace

// Starts from the common settings and replaces only what the choices ask for. A missing tempo or
// length refuses the file, while a missing key does not: the note then falls back to middle C and
// a flag records why.
TFileValues ResolveFileValues(const TAcidSettings& base, const TValueChoices& choices, std::string_view fileName,
                              std::optional<TWaveLength> length, const TSoundSource& sound)
{
    TFileValues out;
    BuildAcidChunkData(base, out.Body);
    const bool loop = base.AcidMode == AcidModeLoop;
    const bool disk = base.AcidMode == AcidModeDiskBased;

    // What the name gives, then what is left for the sound.
    std::optional<double> namedTempo;
    if ((loop && choices.BeatsFromLength && choices.CountTempoFromName) || (disk && choices.TempoFromName))
        namedTempo = TempoFromName(fileName);
    std::optional<std::uint16_t> namedNote;
    if (loop && choices.RootNoteFromName)
        namedNote = RootNoteFromName(fileName);
    // The sound is asked only for what the name did not give, which spares the analysis when the
    // name answers everything.
    const bool tempoFromSound = !namedTempo && ((loop && choices.BeatsFromLength && choices.CountTempoFromSound) ||
                                                (disk && choices.TempoFromSound));
    const bool noteFromSound = loop && !namedNote && choices.RootNoteFromSound;
    TSoundValues heard;
    if (tempoFromSound || noteFromSound) {
        if (sound) {
            // One call carries both requests, so a source can serve tempo and note together.
            heard = sound(tempoFromSound, noteFromSound);
        } else {
            // Only the tempo needs a reason here; a root note that stays empty is reported through
            // NoClearPitch.
            heard.TempoProblem = NoSoundSourceText;
        }
    }
    // When both sources were tried, the sound's reason is given, since it was the last one asked.
    const auto noTempo = [&]() {
        if (tempoFromSound)
            return Leave(TValueProblem::NoClearTempo, heard.TempoProblem);
        return Leave(TValueProblem::NoTempoInName, "no tempo in the name");
    };

    if (loop) {
        if (choices.BeatsFromLength) {
            // The sound brings its own beat count, so the file's length is not needed on this path
            // and a missing one does no harm.
            if (tempoFromSound) {
                if (!heard.Beats)
                    return noTempo();
                if (*heard.Beats > BeatsMax)
                    return Leave(TValueProblem::TooManyBeats,
                                 std::to_string(*heard.Beats) + " beats at " + FixedOne(heard.Tempo) +
                                     " bpm from the sound, more than " + std::to_string(BeatsMax));
                // The check against BeatsMax above comes before this narrowing to 16 bits, so that
                // a larger count is refused by name.
                out.Body.BeatsLow = static_cast<std::uint16_t>(*heard.Beats);
                SayFromSound(out, std::to_string(*heard.Beats) + (*heard.Beats == 1 ? " beat at " : " beats at ") +
                                      FixedOne(heard.Tempo) + " bpm from the sound, " + Sure(heard.TempoSureness));
            } else {
                // The fixed tempo applies only if neither source was chosen; a failed search
                // refuses the file instead of falling back to it.
                double tempo = choices.CountTempo;
                if (choices.CountTempoFromName || choices.CountTempoFromSound) {
                    if (!namedTempo)
                        return noTempo();
                    tempo = *namedTempo;
                }
                if (!length)
                    return Leave(TValueProblem::NoLength, "no usable length");
                TBeatsResult beats = BeatsFromLength(length->Frames, length->SampleRate, tempo);
                if (!beats.Beats)
                    return Leave(beats.Problem, std::move(beats.Reason));
                out.Body.BeatsLow = static_cast<std::uint16_t>(*beats.Beats);
            }
        }
        if (choices.RootNoteFromName || choices.RootNoteFromSound) {
            std::optional<std::uint16_t> note = namedNote;
            if (!note && noteFromSound && heard.RootNote) {
                note = heard.RootNote;
                SayFromSound(out, "root note " + NoteName(*note) + " from the sound, " + Sure(heard.NoteSureness));
            }
            // Both flags can be set at once, when the name held no key and the sound gave no clear
            // pitch either; NoKeyMark has a text for that case.
            out.NoKeyInName = !note && choices.RootNoteFromName;
            out.NoClearPitch = !note && noteFromSound;
            out.Body.RootNote = note ? *note : RootNoteNumber(0);
        }
    } else if (disk && (choices.TempoFromName || choices.TempoFromSound)) {
        double tempo = 0.0;
        if (namedTempo) {
            tempo = *namedTempo;
        } else if (tempoFromSound && heard.Beats) {
            // In this mode the beat count itself is not stored; its presence only tells that the
            // sound gave a tempo.
            tempo = heard.Tempo;
            SayFromSound(out, FixedOne(tempo) + " bpm from the sound, " + Sure(heard.TempoSureness));
        } else {
            return noTempo();
        }
        // A tagged tempo was checked only against the name's limits and one from the sound not at
        // all. Out of range means refused here, where BuildAcidChunkData would clamp a typed-in
        // tempo.
        if (tempo < TempoMin || tempo > TempoMax)
            return Leave(TValueProblem::TempoOutOfRange, "tempo " + TempoText(tempo) + " out of range");
        // The flags must change along with the tempo, because the common settings may have left
        // them at plain disk-based.
        out.Body.FlagsLow = AcidFlagsDiskBasedTempo;
        out.Body.Tempo = static_cast<float>(tempo);
    }
    return out;
}
