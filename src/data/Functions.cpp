/*
 * Draws a number by giving each slot the image of its digit, and makes the random installation ID.
 * Both public drawing calls share ShowDigits and differ only in whether leading positions get a
 * zero or nothing.
 */
#include "data/Functions.h"

#include "data/digit_row.h"
#include "platform/system/random.h"

namespace {

void ShowDigits(int score, int digit, bool zeroPad, const Functions::Slots& renderers,
                const std::vector<engine::SpriteImage>& sprites) {
    const std::vector<std::optional<int>> digits = DigitRow::Digits(score, digit, zeroPad);
    // Stops at the shorter of the two rows, so too few slots cut off the highest positions.
    for (std::size_t i = 0; i < digits.size() && i < renderers.size(); ++i) {
        engine::Sprite* slot = renderers[i].Get();
        if (slot == nullptr) {
            continue;
        }
        const std::optional<int> d = digits[i];
        if (d && static_cast<std::size_t>(*d) < sprites.size()) {
            slot->image = sprites[static_cast<std::size_t>(*d)];
        } else {
            // Clearing is needed because a slot keeps its last image: going from 100 to 99 would
            // otherwise still show the 1.
            slot->image = {};
        }
    }
}

}  // namespace

void Functions::DispNumber(int score, int digit, const Slots& renderers, const Slots& /*comma*/,
                           const std::vector<engine::SpriteImage>& sprites) {
    ShowDigits(score, digit, false, renderers, sprites);
}

void Functions::DispNumberZero(int score, int digit, const Slots& renderers, const Slots& /*comma*/,
                               const std::vector<engine::SpriteImage>& sprites) {
    ShowDigits(score, digit, true, renderers, sprites);
}

std::string Functions::installId;

std::string Functions::makeUUID() {
    std::string id;
    id.reserve(kIdLength);
    for (int i = 0; i < kIdLength; ++i) {
        id += kIdAlphabet[static_cast<std::size_t>(
            engine::Random::Range(0, static_cast<int>(kIdAlphabet.size())))];
    }
    // Each call replaces the ID in memory; nothing here writes it to the settings store.
    installId = id;
    return id;
}
