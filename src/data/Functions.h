// Small helpers shared by the whole game: numbers drawn as rows of digit
// images, and the random installation ID.
//
// The installation ID is kept here, beside the one function that makes it, below
// the services that use it: the common manager names the same string CmnMng::UUID.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/sprite.h"

class Functions {
  public:
    using Slots = std::vector<engine::Handle<engine::Sprite>>;

    // Shows `score` (0 or more) in the lowest `digit` slots (slot 0 = ones digit)
    // with `sprites[k]` for the digit k; positions left of the number show no
    // image, so 0 shows a single "0". A number longer than `digit` shows its
    // lowest digits. `comma` would hold separator slots; no row has any, and it
    // is not drawn. Slots that are missing or destroyed are passed over.
    static void DispNumber(int score, int digit, const Slots& renderers, const Slots& comma,
                           const std::vector<engine::SpriteImage>& sprites);
    // The same with the leading positions shown as "0".
    static void DispNumberZero(int score, int digit, const Slots& renderers, const Slots& comma,
                               const std::vector<engine::SpriteImage>& sprites);

    // A new 10-character ID of digits and ASCII letters, drawn with the game's
    // random generator; it becomes the installation ID (installId) and is returned.
    static std::string makeUUID();
    // The installation ID: empty until the common manager's start-up reads the
    // stored one or has a new one made.
    static std::string installId;

    static constexpr std::string_view kIdAlphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr int kIdLength = 10;
};
