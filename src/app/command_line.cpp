#include "app/command_line.h"

#include <charconv>

namespace tarnhill_app {

void CommandLine::AddOption(std::string name, std::string valueName, std::string help) {
    options_.push_back({std::move(name), std::move(valueName), std::move(help)});
}

const CommandLine::Option* CommandLine::Find(std::string_view name) const {
    for (const Option& o : options_) {
        if (o.name == name) {
            return &o;
        }
    }
    return nullptr;
}

bool CommandLine::Parse(int argc, const char* const* argv) {
    given_.clear();
    error_.clear();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() < 3 || arg.substr(0, 2) != "--") {
            error_ = "unexpected argument: " + std::string(arg);
            return false;
        }
        arg.remove_prefix(2);
        std::optional<std::string> inlineValue;
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            inlineValue = std::string(arg.substr(eq + 1));
            arg = arg.substr(0, eq);
        }
        const Option* option = Find(arg);
        if (option == nullptr) {
            error_ = "unknown option: --" + std::string(arg);
            return false;
        }
        if (option->valueName.empty()) {
            if (inlineValue) {
                error_ = "--" + option->name + " takes no value";
                return false;
            }
            given_[option->name] = "";
            continue;
        }
        if (inlineValue) {
            given_[option->name] = *inlineValue;
        } else if (i + 1 < argc) {
            given_[option->name] = argv[++i];
        } else {
            error_ = "--" + option->name + " needs a value (" + option->valueName + ")";
            return false;
        }
    }
    return true;
}

bool CommandLine::Has(std::string_view name) const {
    return given_.find(name) != given_.end();
}

std::optional<std::string> CommandLine::Value(std::string_view name) const {
    auto it = given_.find(name);
    if (it == given_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<long long> CommandLine::Integer(std::string_view name, long long fallback,
                                              long long minimum, long long maximum) {
    const std::optional<std::string> text = Value(name);
    if (!text) {
        return fallback;
    }
    long long value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || value < minimum || value > maximum) {
        error_ = "--" + std::string(name) + " wants a whole number from " +
                 std::to_string(minimum) + " to " + std::to_string(maximum) + ", not \"" + *text +
                 "\"";
        return std::nullopt;
    }
    return value;
}

std::string CommandLine::Usage(std::string_view program) const {
    std::string out = "usage: " + std::string(program) + " [options]\n";
    for (const Option& o : options_) {
        std::string left = "  --" + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        if (left.size() < 24) {
            left.resize(24, ' ');
        } else {
            left += ' ';
        }
        out += left + o.help + "\n";
    }
    return out;
}

}  // namespace tarnhill_app
