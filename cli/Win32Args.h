// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line as a Windows user types it. cmd hands wildcards over
// as typed and leaves their expansion to the program, and a quoted folder
// with its trailing backslash ("C:\My Loops\") reaches the program as
// C:\My Loops" with the rest of the line run into it, since the runtime
// reads \" as a quote. Neither a wildcard nor a quote can be part of a
// Windows name, so both are taken for what the user meant.

#include <string>
#include <vector>

// The arguments as the runtime split them, made into UTF-8 arguments:
// a quote ends the path with the backslash before it, and what followed it
// on the line becomes further arguments; a PATH with "*" or "?" in its last
// part becomes the names that match, in name order (as typed when none
// does); "/" in a PATH becomes "\". Options are left as they are.
std::vector<std::string> UserArguments(const std::vector<std::wstring>& args);
