// A small command-line parser: named options, each a flag or taking one
// value, given as "--name value" or "--name=value". Options are declared
// first, so --help lists them and a mistyped one is an error, not ignored.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhill_app {

class CommandLine {
  public:
    // `valueName` empty makes a flag; otherwise the option takes a value.
    void AddOption(std::string name, std::string valueName, std::string help);

    // Parses argv[1..]; false with Error() set on an unknown option, a
    // missing value, a value given to a flag, or a stray argument.
    bool Parse(int argc, const char* const* argv);
    const std::string& Error() const { return error_; }

    bool Has(std::string_view name) const;
    std::optional<std::string> Value(std::string_view name) const;
    // The value as a whole number in [minimum, maximum]; `fallback` when the
    // option is absent. Sets Error() and returns nullopt when it is malformed.
    std::optional<long long> Integer(std::string_view name, long long fallback, long long minimum,
                                     long long maximum);

    std::string Usage(std::string_view program) const;

  private:
    struct Option {
        std::string name;
        std::string valueName;
        std::string help;
    };
    const Option* Find(std::string_view name) const;

    std::vector<Option> options_;
    std::map<std::string, std::string, std::less<>> given_;
    std::string error_;
};

}  // namespace tarnhill_app
