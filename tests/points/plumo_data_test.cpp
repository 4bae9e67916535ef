// The protected settings against the openssl command-line tool: the key and IV
// come from `openssl kdf` given the configured password and salt, and an entry
// the game wrote decrypts with `openssl enc` (and one openssl wrote loads in
// the game), so the stored form is plain AES-256-CBC/PKCS#7/Base64.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/config.h"
#include "platform/system/settings.h"
#include "points/PlumoData.h"

namespace {

constexpr const char* kPassword = "TestStorePassword042";
constexpr const char* kSalt = "TestStoreSaltValue17";

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    ::pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

std::string Hex(const std::string& colonSeparated) {
    std::string out;
    for (char c : colonSeparated) {
        if (c != ':') {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

class PlumoDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnhill_plumodata_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
        engine::Config::Set("StorePassword", kPassword);
        engine::Config::Set("StoreSalt", kSalt);
        PlumoData::Enc::Setup();
        // 48 bytes of PBKDF2-HMAC-SHA1: the key, then the IV.
        const std::string stream =
            Hex(RunCommand(std::string("openssl kdf -keylen 48 -kdfopt digest:SHA1 -kdfopt pass:") +
                           kPassword + " -kdfopt salt:" + kSalt + " -kdfopt iter:1000 PBKDF2"));
        ASSERT_EQ(stream.size(), 96u) << "openssl kdf is needed";
        keyHex_ = stream.substr(0, 64);
        ivHex_ = stream.substr(64);
    }
    void TearDown() override {
        engine::Settings::Close();
        engine::Config::Clear();
        std::filesystem::remove_all(dir_);
    }

    std::string OpensslDecrypt(const std::string& base64) {
        const std::filesystem::path in = dir_ / "in.b64";
        std::ofstream(in) << base64 << "\n";
        return RunCommand("openssl enc -d -aes-256-cbc -base64 -A -K " + keyHex_ + " -iv " +
                          ivHex_ + " -in " + in.string() + " 2>&1");
    }
    std::string OpensslEncrypt(const std::string& plain) {
        const std::filesystem::path in = dir_ / "in.txt";
        std::ofstream(in, std::ios::binary) << plain;
        return RunCommand("openssl enc -aes-256-cbc -base64 -A -K " + keyHex_ + " -iv " + ivHex_ +
                          " -in " + in.string());
    }

    std::filesystem::path dir_;
    std::string keyHex_;
    std::string ivHex_;
};

TEST_F(PlumoDataTest, AnEntryTheGameWroteDecryptsWithTheOpensslTool) {
    PlumoData::SaveString("UserID", "user-8812");
    PlumoData::SaveString("Token", "tok_3bd0c1e9f2");

    const std::string json = engine::Settings::DumpJson();
    EXPECT_EQ(json.find("UserID"), std::string::npos) << json;
    EXPECT_EQ(json.find("Token"), std::string::npos) << json;
    EXPECT_EQ(json.find("user-8812"), std::string::npos) << json;
    EXPECT_EQ(json.find("tok_3bd0c1e9f2"), std::string::npos) << json;

    // The stored key is openssl's encryption of the plain key; its value
    // decrypts with the same key and IV.
    const std::string storedKey = OpensslEncrypt("UserID");
    ASSERT_TRUE(engine::Settings::HasKey(storedKey)) << json;
    EXPECT_EQ(OpensslDecrypt(engine::Settings::GetString(storedKey)), "user-8812");
    EXPECT_EQ(OpensslDecrypt(engine::Settings::GetString(OpensslEncrypt("Token"))),
              "tok_3bd0c1e9f2");

    // And the other way: an entry written with the tool loads in the game,
    // Japanese text included.
    engine::Settings::SetString(OpensslEncrypt("Info"), OpensslEncrypt("点数 True"));
    EXPECT_EQ(PlumoData::LoadString("Info", "none"), "点数 True");
}

TEST_F(PlumoDataTest, MissingWrongOrDamagedEntriesReadAsTheDefault) {
    EXPECT_EQ(PlumoData::LoadString("Token", ""), "");
    EXPECT_EQ(PlumoData::LoadString("Token", "dflt"), "dflt");

    // The empty string is stored as one block of padding, and reads back as
    // itself, not as the default.
    PlumoData::SaveString("UserID", "");
    const std::string storedEmpty = engine::Settings::GetString(OpensslEncrypt("UserID"));
    EXPECT_EQ(storedEmpty.size(), 24u);
    EXPECT_EQ(PlumoData::LoadString("UserID", "dflt"), "");

    const std::string key = OpensslEncrypt("Token");
    struct Case {
        const char* what;
        std::string stored;
    };
    PlumoData::SaveString("Token", "abcdefghijklmnopqrstuvwxyz");
    std::string flipped = engine::Settings::GetString(key);
    flipped[flipped.size() - 6] = flipped[flipped.size() - 6] == 'A' ? 'B' : 'A';
    const Case cases[] = {
        {"not Base64", "%%%not-base64%%%"},
        {"Base64 of a length that is no whole block", "YWJjZGVm"},
        {"damaged last block", flipped},
        {"written with another pair", ""},
    };
    for (const Case& c : cases) {
        std::string stored = c.stored;
        if (stored.empty()) {
            PlumoData::Enc::Setup("OtherStorePassword99", kSalt);
            stored = PlumoData::Enc::EncryptString("abcdefghijklmnopqrstuvwxyz");
            PlumoData::Enc::Setup();
        }
        engine::Settings::SetString(key, stored);
        EXPECT_EQ(PlumoData::LoadString("Token", "dflt"), "dflt") << c.what;
    }
}

TEST_F(PlumoDataTest, TypedValuesUseTheirTextForms) {
    PlumoData::SaveInt("n", -42);
    PlumoData::SaveFloat("f", 0.25f);
    PlumoData::SaveBool("b", true);
    EXPECT_EQ(OpensslDecrypt(engine::Settings::GetString(OpensslEncrypt("n"))), "-42");
    EXPECT_EQ(OpensslDecrypt(engine::Settings::GetString(OpensslEncrypt("f"))), "0.25");
    EXPECT_EQ(OpensslDecrypt(engine::Settings::GetString(OpensslEncrypt("b"))), "True");
    EXPECT_EQ(PlumoData::LoadInt("n", 7), -42);
    EXPECT_FLOAT_EQ(PlumoData::LoadFloat("f", 7.0f), 0.25f);
    EXPECT_TRUE(PlumoData::LoadBool("b", false));

    PlumoData::SaveString("n", "12x");
    PlumoData::SaveString("b", "yes");
    EXPECT_EQ(PlumoData::LoadInt("n", 7), 7);
    EXPECT_TRUE(PlumoData::LoadBool("b", true));
    EXPECT_FALSE(PlumoData::LoadBool("b", false));
    EXPECT_EQ(PlumoData::LoadInt("never", 3), 3);
}

}  // namespace
