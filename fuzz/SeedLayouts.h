// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small WAV files in every layout the writer tells apart, built byte by byte:
// the fuzzers' seed corpus and the oracle's own test cases.

#include "support/WavBytes.h"

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, TBytes>> SeedLayouts();
