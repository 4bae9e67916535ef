#include "points/PlumoData.h"

#include <openssl/evp.h>

#include <charconv>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/system/config.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"

namespace {

struct CipherState {
    bool ready = false;
    std::array<std::uint8_t, PlumoData::Enc::kKeySize / 8> key{};
    std::array<std::uint8_t, PlumoData::Enc::kBlockSize / 8> iv{};
};

CipherState& State() {
    static CipherState state;
    return state;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext() {
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

std::string Base64(const std::vector<unsigned char>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// Standard Base64 with "=" padding, nothing else (no line breaks, no blanks).
std::optional<std::vector<unsigned char>> FromBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            if (i + 2 < text.size()) {
                return std::nullopt;
            }
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    const int written =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (written < 0 || static_cast<std::size_t>(written) < padding) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(written) - padding);
    return bytes;
}

}  // namespace

void PlumoData::Enc::Setup() {
    Setup(engine::Config::GetString("StorePassword"), engine::Config::GetString("StoreSalt"));
}

void PlumoData::Enc::Setup(std::string_view password, std::string_view salt) {
    CipherState& state = State();
    std::array<std::uint8_t, kKeySize / 8 + kBlockSize / 8> stream{};
    if (password.empty() || salt.empty()) {
        engine::LogWarning("PlumoData: StorePassword or StoreSalt is not configured");
    }
    const int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.data()),
                                     static_cast<int>(salt.size()), kIterations, EVP_sha1(),
                                     static_cast<int>(stream.size()), stream.data());
    if (ok != 1) {
        engine::LogError("PlumoData: the key derivation failed");
    }
    std::copy(stream.begin(), stream.begin() + state.key.size(), state.key.begin());
    std::copy(stream.begin() + state.key.size(), stream.end(), state.iv.begin());
    state.ready = true;
}

void PlumoData::Enc::EnsureSetUp() {
    if (!State().ready) {
        Setup();
    }
}

const std::array<std::uint8_t, PlumoData::Enc::kKeySize / 8>& PlumoData::Enc::Key() {
    EnsureSetUp();
    return State().key;
}

const std::array<std::uint8_t, PlumoData::Enc::kBlockSize / 8>& PlumoData::Enc::IV() {
    EnsureSetUp();
    return State().iv;
}

std::string PlumoData::Enc::EncryptString(std::string_view sourceString) {
    EnsureSetUp();
    const CipherState& state = State();
    CipherContext context = NewContext();
    std::vector<unsigned char> out(sourceString.size() + kBlockSize / 8);
    int length = 0;
    int tail = 0;
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, state.key.data(),
                           state.iv.data()) != 1 ||
        EVP_EncryptUpdate(context.get(), out.data(), &length,
                          reinterpret_cast<const unsigned char*>(sourceString.data()),
                          static_cast<int>(sourceString.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out.data() + length, &tail) != 1) {
        engine::LogError("PlumoData: encryption failed");
        return {};
    }
    out.resize(static_cast<std::size_t>(length + tail));
    return Base64(out);
}

std::optional<std::string> PlumoData::Enc::TryDecryptString(std::string_view sourceString) {
    EnsureSetUp();
    const std::optional<std::vector<unsigned char>> bytes = FromBase64(sourceString);
    if (!bytes || bytes->empty() || bytes->size() % (kBlockSize / 8) != 0) {
        return std::nullopt;
    }
    const CipherState& state = State();
    CipherContext context = NewContext();
    std::string out(bytes->size() + kBlockSize / 8, '\0');
    int length = 0;
    int tail = 0;
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, state.key.data(),
                           state.iv.data()) != 1 ||
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                          bytes->data(), static_cast<int>(bytes->size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + length,
                            &tail) != 1) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length + tail));
    return out;
}

std::string PlumoData::Enc::DecryptString(std::string_view sourceString) {
    return TryDecryptString(sourceString).value_or(std::string());
}

std::string PlumoData::IntText(int value) {
    return std::to_string(value);
}

std::string PlumoData::FloatText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void PlumoData::SaveString(const std::string& key, const std::string& value) {
    engine::Settings::SetString(Enc::EncryptString(key), Enc::EncryptString(value));
    engine::Settings::Save();
}

void PlumoData::SaveInt(const std::string& key, int value) {
    SaveString(key, IntText(value));
}

void PlumoData::SaveFloat(const std::string& key, float value) {
    SaveString(key, FloatText(value));
}

void PlumoData::SaveBool(const std::string& key, bool value) {
    SaveString(key, BoolText(value));
}

std::string PlumoData::LoadString(const std::string& key, const std::string& defult) {
    const std::string stored = engine::Settings::GetString(Enc::EncryptString(key), "");
    if (stored.empty()) {
        return defult;
    }
    // A damaged entry, or one written with another password and salt, counts
    // as missing rather than handing garbage to the caller.
    return Enc::TryDecryptString(stored).value_or(defult);
}

int PlumoData::LoadInt(const std::string& key, int defult) {
    const std::string text = LoadString(key, IntText(defult));
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) {
        return defult;
    }
    return value;
}

float PlumoData::LoadFloat(const std::string& key, float defult) {
    const std::string text = LoadString(key, FloatText(defult));
    float value = 0.0f;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) {
        return defult;
    }
    return value;
}

bool PlumoData::LoadBool(const std::string& key, bool defult) {
    const std::string text = LoadString(key, BoolText(defult));
    if (text == "True") {
        return true;
    }
    if (text == "False") {
        return false;
    }
    return defult;
}
