#pragma once

#include <string>

namespace srv {

// Checks shared by the admin commands and the seed file, so that nothing the
// operator enters can make the server hand the game an answer it cannot read.
// Each returns an empty string when the value is fine, else what is wrong.
std::string BundleProblem(const std::string& bundle);
std::string OsProblem(const std::string& os);
std::string PathProblem(const std::string& path);
std::string VersionProblem(const std::string& version);
std::string LinkProblem(const std::string& link);
std::string TextProblem(const std::string& text, const char* what);

// "true"/"false" (also yes/no, on/off, 1/0, any letter case).
bool ParseBool(const std::string& text, bool* value);

}  // namespace srv
