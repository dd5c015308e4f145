// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// sox writes WAV files and sox's soxi and libsndfile's sndfile-info read
// them, independently of this program. Each is started with its arguments as
// they are, without a shell, so any bytes in a path reach it unchanged.

#include "support/Spawn.h"

#include <string>
#include <vector>

// sox with these arguments (those after "sox").
TSpawnResult Sox(const std::vector<std::string>& args);

// Writes a 440 Hz tone to path. options: sox's format options separated by
// spaces, such as "-r 44100 -c 2 -b 16 -e signed-integer"; length: seconds
// ("0.05") or frames ("401s") at the rate asked. Half volume and no dither,
// so that the same call writes the same bytes.
TSpawnResult SoxTone(const std::string& path, const std::string& options, const std::string& length);

// soxi's first line of output for one option (-c, -r, -b, -s, -D) on path.
std::string Soxi(const std::string& path, const std::string& option);

// What sndfile-info prints for path, its errors after its output.
std::string SndfileInfo(const std::string& path);

// One field of the acid chunk in sndfile-info's text, the value's first word
// as printed below "acid : 24": the line "  Beats     : 8" gives "8" for
// "Beats". "(no acid chunk)" when the text shows none, "(no NAME)" when the
// chunk lacks the field.
std::string SndfileAcidField(const std::string& info, const std::string& name);
