// The point client's readers of the point service's answers and of the
// portal pages' messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "points/point_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);

    if (const auto value = points::DecimalInteger(text)) {
        // A number read back from its own text is the same number.
        FUZZ_CHECK(points::DecimalInteger(std::to_string(*value)) == value);
    }
    FUZZ_CHECK(points::IsErrorAnswer(text) == (text.find("Error") != std::string_view::npos));

    // Escaping then decoding gives the text back, and the escaped form is
    // plain ASCII without separators.
    const std::string escaped = points::UrlEscape(text);
    FUZZ_CHECK(escaped.find_first_of("&=?#/ ") == std::string::npos);
    FUZZ_CHECK(points::UrlDecode(escaped) == text);

    const PlumoMessage message = PlumoMessage::Parse(text);
    FUZZ_CHECK(message.scheme.find(':') == std::string::npos);
    FUZZ_CHECK(message.path.find('?') == std::string::npos);
    FUZZ_CHECK(message.path.empty() || message.path.back() != '/');
    (void)points::HostOf(text);
    return 0;
}
