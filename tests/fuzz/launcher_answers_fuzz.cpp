// The launcher's readers of the maker's server answers: the country check, the
// common information, the property rows, the notices and the version compare.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "launcher/launcher_answers.h"

namespace {

// The body split at its first two line breaks, for the version compare's three texts.
std::string_view Part(std::string_view text, int index) {
    for (int i = 0; i < index; ++i) {
        const size_t newline = text.find('\n');
        if (newline == std::string_view::npos)
            return {};
        text.remove_prefix(newline + 1);
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body = fuzz::AsText(data, size);

    const auto country = launcher::CountryFromBody(body);
    FUZZ_CHECK(country.has_value() == (body.size() == 2));
    if (country) {
        FUZZ_CHECK(*country == body);
    }

    const launcher::CommonInfoAnswer info = launcher::ParseCommonInfo(body);
    for (const auto& [width, height] : info.iPhoneSizes) {
        FUZZ_CHECK(width == width && height == height);  // never NaN
    }

    for (const std::string_view os : {"Android", "iOS"}) {
        launcher::ParseProperty(body, os);
    }

    const launcher::NoticeAnswer notices = launcher::ParseNotice(body);
    // "No notice" carries none; a failed walk keeps the rows read before it.
    if (notices.kind == launcher::NoticeAnswer::Kind::None) {
        FUZZ_CHECK(notices.notices.empty());
    }
    if (notices.kind == launcher::NoticeAnswer::Kind::Notices) {
        FUZZ_CHECK(!notices.notices.empty());
    }

    const std::string_view running = Part(body, 0);
    const std::string_view published = Part(body, 1);
    const std::string_view review = Part(body, 2);
    const bool update = launcher::UpdatePublished(running, published, review);
    // A version is never older than itself, and of two versions at most one is the
    // older.
    FUZZ_CHECK(!launcher::UpdatePublished(running, running, review));
    FUZZ_CHECK(!(update && launcher::UpdatePublished(published, running, review)));
    // The version in review never asks for an update.
    FUZZ_CHECK(!launcher::UpdatePublished(running, published, running));
    return 0;
}
