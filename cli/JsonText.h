// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Just enough JSON for one object per line.

#include <cstddef>
#include <string>

bool IsValidUtf8(const std::string& bytes);

// Length of the well-formed UTF-8 sequence at bytes[i], or 0. Overlong forms,
// surrogates and code points past U+10FFFF are not well-formed.
std::size_t Utf8SequenceAt(const std::string& bytes, std::size_t i);

// A JSON string literal, quotes included. Bytes that are not UTF-8 become
// U+FFFD, one for each such byte, so the result always parses.
std::string JsonString(const std::string& bytes);

// Lower-case hex of every byte.
std::string HexBytes(const std::string& bytes);

// Shortest text that reads back as the same float; "null" for NaN and
// infinities, which JSON cannot hold.
std::string JsonFloat(float value);
// The same for a double.
std::string JsonDouble(double value);
