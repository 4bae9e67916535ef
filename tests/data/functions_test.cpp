#include "data/Functions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/random.h"
#include "services/CmnMng.h"

namespace {

// A row of digit slots over ten distinct images, read back as text: each slot's
// digit, or '.' where the slot shows nothing; slot 0 (ones) is the last char.
class DigitRowFixture : public ::testing::Test {
  protected:
    void MakeRow(int slots) {
        renderers_.clear();
        for (int i = 0; i < slots; ++i) {
            engine::Object* object = engine::Object::Create("Dig" + std::to_string(i));
            renderers_.push_back(object->AddComponent<engine::Sprite>());
        }
    }

    std::string Shown() const {
        std::string text;
        for (auto it = renderers_.rbegin(); it != renderers_.rend(); ++it) {
            const engine::SpriteImage& image = (*it)->image;
            if (image.Empty()) {
                text += '.';
                continue;
            }
            bool found = false;
            for (std::size_t k = 0; k < images_.size(); ++k) {
                if (images_[k] == image) {
                    text += static_cast<char>('0' + k);
                    found = true;
                }
            }
            if (!found) {
                text += '?';
            }
        }
        return text;
    }

    engine::HeadlessHost host_{{.audio = false, .http = false}};
    Functions::Slots renderers_;
    std::vector<engine::SpriteImage> images_ = [] {
        std::vector<engine::SpriteImage> images;
        for (int k = 0; k < 10; ++k) {
            images.push_back({"art/num" + std::to_string(k)});
        }
        return images;
    }();
};

TEST_F(DigitRowFixture, BlankAndZeroPaddedRows) {
    struct Case {
        int score;
        int digit;
        int slots;
        std::string blank;   // DispNumber
        std::string padded;  // DispNumberZero
    };
    const std::vector<Case> cases = {
        {0, 5, 5, "....0", "00000"},
        {105, 5, 5, "..105", "00105"},
        {7, 3, 3, "..7", "007"},
        {10, 5, 5, "...10", "00010"},
        {99999, 5, 5, "99999", "99999"},
        // Longer than the row: the lowest digits, inner zeros shown.
        {123456, 5, 5, "23456", "23456"},
        {100234, 5, 5, "00234", "00234"},
        {1000000, 3, 3, "000", "000"},
        // A row longer than `digit` keeps its upper slots as they were.
        {42, 2, 4, "??42", "??42"},
    };
    for (const Case& c : cases) {
        MakeRow(c.slots);
        for (auto& slot : renderers_) {
            slot->image = {"art/other"};
        }
        Functions::DispNumber(c.score, c.digit, renderers_, {}, images_);
        EXPECT_EQ(Shown(), c.blank) << "DispNumber " << c.score;
        Functions::DispNumberZero(c.score, c.digit, renderers_, {}, images_);
        EXPECT_EQ(Shown(), c.padded) << "DispNumberZero " << c.score;
    }
}

TEST_F(DigitRowFixture, NoDigitsOrMissingSlotsChangeNothingElse) {
    MakeRow(3);
    Functions::DispNumber(456, 3, renderers_, {}, images_);
    Functions::DispNumber(7, 0, renderers_, {}, images_);
    Functions::DispNumberZero(7, -2, renderers_, {}, images_);
    EXPECT_EQ(Shown(), "456");

    // Fewer slots than digits: the slots there are get their digits.
    Functions::Slots two(renderers_.begin(), renderers_.begin() + 2);
    Functions::DispNumber(98, 5, two, {}, images_);
    EXPECT_EQ(Shown(), "498");
}

TEST(MakeUUIDTest, TenCharactersFromTheAlphabetStoredAsTheInstallId) {
    engine::Random::Seed(12345);
    std::set<char> seen;
    std::set<std::string> ids;
    for (int i = 0; i < 500; ++i) {
        const std::string id = Functions::makeUUID();
        ASSERT_EQ(id.size(), 10u);
        EXPECT_EQ(CmnMng::UUID, id);
        for (char c : id) {
            ASSERT_NE(Functions::kIdAlphabet.find(c), std::string::npos) << id;
            seen.insert(c);
        }
        ids.insert(id);
    }
    // 5,000 draws over 62 characters reach every one of them, both ends included.
    EXPECT_EQ(seen.size(), 62u);
    EXPECT_EQ(ids.size(), 500u);
}

}  // namespace
