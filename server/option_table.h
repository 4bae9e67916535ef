// The settings of a server command, from weakest to strongest: the defaults of
// the configuration struct, a JSON file (--config or PREFIX_CONFIG), the
// environment (PREFIX_<NAME>), then the command line (--name value or
// --name=value). Each server names its options in a table of setters.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace srv {

template <typename Config>
struct OptionSetter {
    bool takesValue;
    std::function<bool(const std::string& value, Config* config, std::string* error)> apply;
};

template <typename Config>
using OptionTable = std::map<std::string, OptionSetter<Config>>;

// "listen" -> "TARNHILL_SERVER_LISTEN" for the prefix "TARNHILL_SERVER_".
std::string OptionEnvName(const std::string& prefix, const std::string& option);

// Reads a JSON object file and hands each member to `apply` as text, once per
// element for an array. False with a message that names the file.
bool ReadOptionFile(const std::string& path,
                    const std::function<bool(const std::string& name, const std::string& value,
                                             std::string* error)>& apply,
                    std::string* error);

// Number parsing for option values: finite and not negative.
bool ParseOptionNumber(const std::string& text, double* value);

// Applies every source in order. `onFirstFlag` is told the name of an option
// before the command line first sets it, so that a list option given there can
// replace rather than extend what came from elsewhere. Sets *help and returns
// true on --help.
template <typename Config>
bool ParseOptions(const std::vector<std::string>& args, const OptionTable<Config>& table,
                  const std::string& envPrefix, Config* config, bool* help, std::string* error,
                  const std::function<void(const std::string&, Config*)>& onFirstFlag = {}) {
    *help = false;
    std::string configFile;
    if (const char* env = std::getenv(OptionEnvName(envPrefix, "config").c_str())) {
        configFile = env;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--config" && i + 1 < args.size()) {
            configFile = args[i + 1];
        } else if (args[i].rfind("--config=", 0) == 0) {
            configFile = args[i].substr(9);
        }
    }
    if (!configFile.empty()) {
        const bool ok = ReadOptionFile(
            configFile,
            [&](const std::string& name, const std::string& value, std::string* e) {
                auto it = table.find(name);
                if (it == table.end()) {
                    *e = "config file " + configFile + ": unknown setting \"" + name + "\"";
                    return false;
                }
                if (!it->second.apply(value, config, e)) {
                    *e = configFile + ": " + *e;
                    return false;
                }
                return true;
            },
            error);
        if (!ok) {
            return false;
        }
    }
    for (const auto& [name, setter] : table) {
        const std::string envName = OptionEnvName(envPrefix, name);
        if (const char* env = std::getenv(envName.c_str())) {
            if (!setter.apply(env, config, error)) {
                *error = envName + ": " + *error;
                return false;
            }
        }
    }
    std::vector<std::string> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            *help = true;
            return true;
        }
        if (arg.rfind("--", 0) != 0) {
            *error = "unexpected argument \"" + arg + "\"";
            return false;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "config") {
            if (!inlineValue) {
                ++i;
            }
            continue;
        }
        auto it = table.find(name);
        if (it == table.end()) {
            *error = "unknown option --" + name + " (see --help)";
            return false;
        }
        std::string value = "true";
        if (it->second.takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                *error = "--" + name + " needs a value";
                return false;
            }
        } else if (inlineValue) {
            value = *inlineValue;
        }
        if (onFirstFlag && std::find(seen.begin(), seen.end(), name) == seen.end()) {
            seen.push_back(name);
            onFirstFlag(name, config);
        }
        if (!it->second.apply(value, config, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace srv
