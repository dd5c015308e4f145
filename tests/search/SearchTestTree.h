#pragma once
// Small helpers that build folder trees for the search tests.

#include <functional>
#include <string>
#include <vector>

void MakeFile(const std::string& Path);
void MakeDir(const std::string& Path, unsigned Mode = 0755);
void MakeLink(const std::string& Target, const std::string& Path);
void MakeFifo(const std::string& Path);

// Exit code of a child that could not set itself up, so the test is skipped.
constexpr int ChildCannotRun = 77;

// Runs Body in a child process, so that it may change its user, root or mount
// namespace, and returns in Out the strings it produced. False when the child
// exited with ChildCannotRun; any other failure throws.
bool RunInChild(const std::function<std::vector<std::string>()>& Body, std::vector<std::string>& Out);
