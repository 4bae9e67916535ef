// Reading a JSON document of outside origin (a configuration file, a server's
// answer) with a cap on how deeply it nests. The values are then walked, and
// written back out, recursively, so a document nested thousands deep would
// overflow the stack; no real document comes near the cap.
#pragma once

#include <nlohmann/json.hpp>

namespace shared {

inline constexpr int kMaxJsonNesting = 64;

// The document, or a discarded value when it is not JSON or nests objects or
// arrays deeper than kMaxJsonNesting; `tooDeep` tells the second case apart.
template <typename Input>
nlohmann::json ParseJsonWithDepthCap(Input&& input, bool* tooDeep) {
    *tooDeep = false;
    const auto depthCheck = [tooDeep](int depth, nlohmann::json::parse_event_t event,
                                      nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxJsonNesting) {
            *tooDeep = true;
            return false;
        }
        return true;
    };
    return nlohmann::json::parse(std::forward<Input>(input), depthCheck, false);
}

}  // namespace shared
