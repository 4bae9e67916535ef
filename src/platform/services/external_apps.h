// Handing an address to another program: the system browser (a store page, a
// notice's link, the maker's site) and the mail composer (the support mail).
// On the desktop both go through xdg-open; every request is also appended as
// one JSON line to <data-dir>/opened.jsonl, so what the game asked for can be
// seen afterwards (and tests read it). The headless host records without
// launching anything.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class SystemBrowser {
  public:
    virtual ~SystemBrowser() = default;
    // Opens an http or https address; anything else is refused (logged, false).
    virtual bool Open(const std::string& url) = 0;

    static SystemBrowser& Active();
    static bool HasActive();
    static void SetActive(std::unique_ptr<SystemBrowser> browser);
};

class MailComposer {
  public:
    virtual ~MailComposer() = default;
    // Opens a new mail to `to` with the subject and body filled in.
    virtual bool Compose(const std::string& to, const std::string& subject,
                         const std::string& body) = 0;

    static MailComposer& Active();
    static bool HasActive();
    static void SetActive(std::unique_ptr<MailComposer> composer);
};

// The desktop's external apps: record in `logFile`, then, when `launch`, run
// xdg-open with the address as its one argument (no shell is involved).
class DesktopSystemBrowser : public SystemBrowser {
  public:
    DesktopSystemBrowser(std::filesystem::path logFile, bool launch);
    bool Open(const std::string& url) override;

  private:
    std::filesystem::path logFile_;
    bool launch_;
};

class DesktopMailComposer : public MailComposer {
  public:
    DesktopMailComposer(std::filesystem::path logFile, bool launch);
    bool Compose(const std::string& to, const std::string& subject,
                 const std::string& body) override;

    // The mailto: address for a mail (exposed for tests).
    static std::string MailtoUrl(const std::string& to, const std::string& subject,
                                 const std::string& body);

  private:
    std::filesystem::path logFile_;
    bool launch_;
};

}  // namespace engine
