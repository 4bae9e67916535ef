// The system share sheet: a text, a link and an image handed to whatever app
// the player picks. The desktop has no such sheet, so DesktopShareSheet puts
// the text and link on the clipboard (the host's clipboard) and
// writes the share, with a copy of the image, into <data-dir>/outbox, where
// the player finds it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class ShareSheet {
  public:
    virtual ~ShareSheet() = default;
    // `imagePath` may be empty (no image). Returns false when nothing could be shared.
    virtual bool Share(const std::string& text, const std::string& link,
                       const std::filesystem::path& imagePath) = 0;

    static ShareSheet& Active();
    // Whether a client has been set (or made by Active()).
    static bool HasActive();
    static void SetActive(std::unique_ptr<ShareSheet> sheet);
};

class DesktopShareSheet : public ShareSheet {
  public:
    explicit DesktopShareSheet(std::filesystem::path outboxDir);
    bool Share(const std::string& text, const std::string& link,
               const std::filesystem::path& imagePath) override;

    // The folder of the last share, for tests.
    const std::filesystem::path& LastShare() const { return lastShare_; }

  private:
    std::filesystem::path outboxDir_;
    std::filesystem::path lastShare_;
    int count_ = 0;
};

}  // namespace engine
