#include "server/admin_words.h"

namespace srv {

bool SplitAdminWords(const std::vector<std::string>& args, const std::set<std::string>& switches,
                     Words* words, std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            words->help = true;
        } else if (arg.rfind("--", 0) == 0) {
            std::string name = arg.substr(2);
            std::string value;
            if (const size_t eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            } else if (switches.count(name) != 0) {
                value = "true";
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                *error = "--" + name + " needs a value";
                return false;
            }
            words->options[name] = value;
        } else {
            words->positional.push_back(arg);
        }
    }
    return true;
}

}  // namespace srv
