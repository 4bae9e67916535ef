#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace srv {

// The words of one admin command: positionals in order, --name value options,
// and --help.
struct Words {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool help = false;
};

// Splits the words after "admin"; `switches` are the options that take no
// value. False with a message when an option lacks its value.
bool SplitAdminWords(const std::vector<std::string>& args, const std::set<std::string>& switches,
                     Words* words, std::string* error);

}  // namespace srv
