// Replays the transfer-load fuzz harness's seed corpus as a plain test, so the
// harness's own checks (the store untouched, or holding exactly a valid
// document's values) run with every build, not only in the fuzz build.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(TransferLoadCorpus, EverySeedKeepsTheStoreWholeOrLoadsWhole) {
    const char* source = std::getenv("TARNHILL_SOURCE_DIR");
    const std::filesystem::path corpus =
        std::filesystem::path(source != nullptr ? source : ".") / "tests/fuzz/corpus/transfer_load";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        // A broken promise aborts the harness, and with it this test.
        EXPECT_EQ(
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            0);
        ++seeds;
    }
    EXPECT_GE(seeds, 10);
}

}  // namespace
