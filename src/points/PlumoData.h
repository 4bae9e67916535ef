// The point client's protected settings. The signed-in player's user id and
// token live in the game's settings store, but under an encrypted key and with
// an encrypted value, so neither the names nor the contents of these entries can
// be read from the store's file. Enc is the cipher: AES-256-CBC with PKCS#7
// padding, key and IV taken from one PBKDF2-HMAC-SHA1 stream (1000 iterations)
// of the configured StorePassword and StoreSalt, Base64 outside. The IV is fixed,
// so the same key always encrypts to the same stored key: that is what lets a
// load find its entry. Every save is flushed to disk at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class PlumoData {
  public:
    class Enc {
      public:
        // The plain text's UTF-8 bytes, encrypted in one piece, as Base64.
        static std::string EncryptString(std::string_view sourceString);
        // The Base64 text decrypted; nullopt when it is not Base64 or does not
        // decrypt (wrong pair, damaged text, bad padding).
        static std::optional<std::string> TryDecryptString(std::string_view sourceString);
        // As TryDecryptString, the empty string for a text that does not decrypt.
        static std::string DecryptString(std::string_view sourceString);

        // Derives the key and IV from StorePassword and StoreSalt of the
        // configuration. Done by the first use; a test that changes the pair
        // calls it again.
        static void Setup();
        // Derives them from an explicit pair (tests, tools).
        static void Setup(std::string_view password, std::string_view salt);

        static constexpr int kKeySize = 256;
        static constexpr int kBlockSize = 128;
        static constexpr int kIterations = 1000;
        static const std::array<std::uint8_t, kKeySize / 8>& Key();
        static const std::array<std::uint8_t, kBlockSize / 8>& IV();

      private:
        static void EnsureSetUp();
    };

    // Writes the entry under its encrypted key and flushes the settings store.
    static void SaveString(const std::string& key, const std::string& value);
    static void SaveInt(const std::string& key, int value);
    static void SaveFloat(const std::string& key, float value);
    static void SaveBool(const std::string& key, bool value);

    // The stored text; `defult` when the entry is missing, empty in the store,
    // or does not decrypt. An entry saved as the empty string reads as "".
    static std::string LoadString(const std::string& key, const std::string& defult);
    static int LoadInt(const std::string& key, int defult);
    static float LoadFloat(const std::string& key, float defult);
    static bool LoadBool(const std::string& key, bool defult);

    // The text forms of values: a decimal integer, the shortest float text
    // that reads back as the same float, "True" / "False".
    static std::string IntText(int value);
    static std::string FloatText(float value);
    static std::string BoolText(bool value) { return value ? "True" : "False"; }
};
