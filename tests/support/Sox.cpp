// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Sox.h"

#include <sstream>

namespace {

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

} // namespace

TSpawnResult Sox(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"sox"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv);
}

TSpawnResult SoxTone(const std::string& path, const std::string& options, const std::string& length)
{
    // The format goes on the null input as well: it then runs at the rate
    // asked, and a length in frames is that many frames of the file rather
    // than of a 48 kHz input resampled.
    const std::vector<std::string> format = Words(options);
    std::vector<std::string> args{"-D"};
    args.insert(args.end(), format.begin(), format.end());
    args.push_back("-n");
    args.insert(args.end(), format.begin(), format.end());
    args.insert(args.end(), {path, "synth", length, "sine", "440", "vol", "0.5"});
    return Sox(args);
}

std::string Soxi(const std::string& path, const std::string& option)
{
    const std::string out = Spawn({"soxi", option, path}).Out;
    return out.substr(0, out.find('\n'));
}

std::string SndfileInfo(const std::string& path)
{
    const TSpawnResult run = Spawn({"sndfile-info", path});
    return run.Out + run.Err;
}

std::string SndfileAcidField(const std::string& info, const std::string& name)
{
    const std::size_t acid = info.find("acid : ");
    if (acid == std::string::npos)
        return "(no acid chunk)";
    const std::size_t at = info.find("  " + name, acid);
    if (at == std::string::npos)
        return "(no " + name + ")";
    const std::size_t colon = info.find(": ", at);
    const std::string value = info.substr(colon + 2, info.find('\n', colon) - colon - 2);
    return value.substr(0, value.find(' '));
}
