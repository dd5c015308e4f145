// SPDX-License-Identifier: GPL-3.0-or-later
// The man page and the shell completions are written by hand; each must name
// every long option the help text names, so that an option added to the
// program cannot be left out of them.

#include "cli/CliArgs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "--dry-run" from "--dry-run", "--beats=N" and "[--json]", but not from "one-shot".
std::set<std::string> LongOptions(const std::string& text)
{
    static const std::regex option(R"((^|[^A-Za-z0-9-])(--[a-z][a-z-]*[a-z]))");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert((*it)[2]);
    return found;
}

TEST(CliDocs, ManPageAndCompletionsNameEveryOption)
{
    const std::set<std::string> options = LongOptions(CliHelp());
    for (const char* must : {"--json", "--dry-run", "--jobs", "--beats", "--version"})
        ASSERT_TRUE(options.count(must)) << "the help text is read wrongly: no " << must;

    const std::string folder = BEATSTAMP_PACKAGING;
    for (const std::string file : {"/beatstamp-cli.1", "/completion/beatstamp-cli.bash",
                                   "/completion/beatstamp-cli.zsh", "/completion/beatstamp-cli.fish"}) {
        std::string text = ReadText(folder + file);
        ASSERT_FALSE(text.empty()) << file;
        // roff writes a hyphen that must stay one as "\-", and a change of font as "\fB".
        text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
        text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
        // fish names a long option by its bare name: "-l dry-run".
        text = std::regex_replace(text, std::regex(R"(-l ([a-z-]+))"), "--$1");
        const std::set<std::string> named = LongOptions(text);
        for (const std::string& o : options)
            EXPECT_TRUE(named.count(o)) << file << " does not name " << o;
    }
}

} // namespace
