// What the point service reads from outside: the game's form (fields, mode,
// secrets, count, token), the portal's Cookie header, and the service day.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/points/game_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);

    std::string error;
    const auto game = srv::points::ReadGameRequest(text, &error);
    if (game) {
        // Only a request that can be checked against a token gets through.
        FUZZ_CHECK(error.empty());
        FUZZ_CHECK(game->mode == "Complete" || game->mode == "Yet" || game->mode == "Action");
        FUZZ_CHECK(srv::points::IsSecret(game->appSecret, srv::points::kAppSecretLength));
        FUZZ_CHECK(game->mode == "Yet" ||
                   srv::points::IsSecret(game->missionSecret, srv::points::kMissionSecretLength));
        FUZZ_CHECK(game->count >= 0 && game->count <= srv::points::kMaxCount);
        FUZZ_CHECK(!game->userId.empty() && !game->token.empty());
    } else {
        // Every refusal is an answer the game reads as a failure.
        FUZZ_CHECK(error.rfind("Error", 0) == 0);
    }

    const std::string cookie = srv::points::CookieValue(text, "pt_session");
    FUZZ_CHECK(cookie.size() <= text.size());
    FUZZ_CHECK(cookie.find(';') == std::string::npos);

    if (size >= 8) {
        int64_t when = 0;
        for (size_t i = 0; i < 8; ++i) {
            when = (when << 8) | data[i];
        }
        // Any moment from year 1 to 9999 has a day of ten characters.
        when = when % 253402300799LL;
        const std::string day = srv::points::ServiceDay(when < 0 ? -when : when, 9 * 3600);
        FUZZ_CHECK(day.size() >= 10);
    }
    return 0;
}
