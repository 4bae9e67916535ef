#include "server/option_table.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "shared/json_depth.h"

namespace srv {

std::string OptionEnvName(const std::string& prefix, const std::string& option) {
    std::string name = prefix;
    for (char ch : option) {
        name.push_back(ch == '-' ? '_'
                                 : static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    }
    return name;
}

bool ReadOptionFile(const std::string& path,
                    const std::function<bool(const std::string& name, const std::string& value,
                                             std::string* error)>& apply,
                    std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open config file " + path;
        return false;
    }
    bool tooDeep = false;
    const auto json = shared::ParseJsonWithDepthCap(in, &tooDeep);
    if (tooDeep) {
        *error = "config file " + path + " nests objects or arrays deeper than " +
                 std::to_string(shared::kMaxJsonNesting) + " levels";
        return false;
    }
    if (json.is_discarded() || !json.is_object()) {
        *error = "config file " + path + " is not a JSON object";
        return false;
    }
    for (const auto& [key, value] : json.items()) {
        std::vector<std::string> values;
        if (value.is_array()) {
            for (const auto& item : value) {
                values.push_back(item.is_string() ? item.get<std::string>() : item.dump());
            }
        } else if (value.is_string()) {
            values.push_back(value.get<std::string>());
        } else {
            values.push_back(value.dump());
        }
        for (const std::string& v : values) {
            if (!apply(key, v, error)) {
                return false;
            }
        }
    }
    return true;
}

bool ParseOptionNumber(const std::string& text, double* value) {
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf", which would turn a limit off unseen.
    if (text.empty() || *end != '\0' || !std::isfinite(parsed) || parsed < 0) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace srv
