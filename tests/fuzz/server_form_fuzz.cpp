// Request bodies of the maker's server: URL-encoded forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/form.h"

namespace {

// Every byte but letters and digits as %XX, so that the text round-trips whatever
// it holds.
std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body = fuzz::AsText(data, size);

    if (const auto decoded = srv::UrlDecode(body)) {
        FUZZ_CHECK(decoded->size() <= body.size());
        FUZZ_CHECK(srv::UrlDecode(UrlEncode(*decoded)) == decoded);
    }

    const auto form = srv::ParseForm(body);
    if (!form) {
        return 0;
    }
    // The fields written out again as a body read back as the same fields.
    std::string again;
    for (const auto& [key, value] : *form) {
        FUZZ_CHECK(!key.empty());
        again += (again.empty() ? "" : "&") + UrlEncode(key) + "=" + UrlEncode(value);
    }
    FUZZ_CHECK(srv::ParseForm(again) == form);
    return 0;
}
