// What every harness shares: a check that stops the run as a finding, and a
// scratch file for parsers that read from a path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// A property that fails is a finding like a crash: libFuzzer keeps the input that
// broke it when the process aborts.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

namespace fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One file per process (jobs run side by side), rewritten for every input.
class ScratchFile {
  public:
    explicit ScratchFile(std::string_view stem)
        : path_(std::filesystem::temp_directory_path() /
                (std::string(stem) + "-" + std::to_string(::getpid()))) {}
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& Write(std::string_view text) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        FUZZ_CHECK(out.good());
        return path_;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace fuzz
