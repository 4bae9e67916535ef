// The system clipboard. The desktop host puts text on the window system's
// clipboard; the headless host keeps it in memory, where tests read it.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual bool SetText(const std::string& text) = 0;
    virtual std::string GetText() const = 0;

    // The host's clipboard (the host sets it when it opens; a memory
    // clipboard until then).
    static Clipboard& Active();
    // Whether a client has been set (or made by Active()).
    static bool HasActive();
    static void SetActive(std::unique_ptr<Clipboard> clipboard);
};

class MemoryClipboard : public Clipboard {
  public:
    bool SetText(const std::string& text) override {
        text_ = text;
        return true;
    }
    std::string GetText() const override { return text_; }

  private:
    std::string text_;
};

}  // namespace engine
