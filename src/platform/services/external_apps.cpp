/*
 * Checks an address, logs it, appends it to a JSON-lines file and, where launching is on, starts
 * xdg-open with it. Browser and mail requests share Record() and Launch(); they differ in what
 * they accept and in that a mail is first encoded into a mailto: URL. The active browser and
 * composer each sit in a static slot, which Active() fills on first use with a desktop instance
 * that records but does not launch. Launching therefore takes a SetActive() call with an instance
 * built for it.
 */
#include "platform/services/external_apps.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/files.h"
#include "platform/system/log.h"

extern char** environ;

namespace engine {
namespace {

// Returns the slot itself, not the pointer in it, so that Active() can fill it and SetActive() can
// replace it.
std::unique_ptr<SystemBrowser>& BrowserSlot() {
    static std::unique_ptr<SystemBrowser> active;
    return active;
}

std::unique_ptr<MailComposer>& MailSlot() {
    static std::unique_ptr<MailComposer> active;
    return active;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would be negative there and
        // count as a control character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr() stops at the end of a shorter text, so "htt" compares unequal to a longer prefix
    // without reading past its end.
    return text.substr(0, prefix.size()) == prefix;
}

void Record(const std::filesystem::path& file, const char* kind, const std::string& url) {
    // An empty path turns recording off.
    if (file.empty()) {
        return;
    }
    std::ofstream out(file, std::ios::app);
    out << nlohmann::json{{"kind", kind}, {"url", url}}.dump() << '\n';
}

// xdg-open with the address as its only argument; the child is not waited
// for beyond its start, since the browser may run for as long as it likes.
// A double fork is not needed: xdg-open hands over to the browser and exits,
// and the zombie it leaves is collected on the next launch.
bool Launch(const std::string& url) {
    // Each pass collects one finished child. WNOHANG gives 0 while the remaining children still
    // run and -1 when there are none, so the loop ends without blocking.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::string program = "xdg-open";
    // The list must end in a null pointer.
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        LogError("Failed: cannot start xdg-open to open " + url);
        return false;
    }
    return true;
}

std::string PercentEncode(std::string_view text, std::string_view keep = {}) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Letters, digits, "-_.~" and the bytes in `keep` pass unchanged; with "@" kept, "a b@c"
        // becomes "a%20b@c".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' ||
            keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High four bits first, then the low four: the byte 0xC3 becomes "%C3".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

bool SystemBrowser::HasActive() {
    return BrowserSlot() != nullptr;
}

SystemBrowser& SystemBrowser::Active() {
    auto& slot = BrowserSlot();
    if (!slot) {
        slot = std::make_unique<DesktopSystemBrowser>(Files::DataDir() / "opened.jsonl", false);
    }
    return *slot;
}

void SystemBrowser::SetActive(std::unique_ptr<SystemBrowser> browser) {
    // Destroys the previous browser, so references from an earlier Active() end here. A null
    // pointer empties the slot, and the next Active() makes the default again.
    BrowserSlot() = std::move(browser);
}

bool MailComposer::HasActive() {
    return MailSlot() != nullptr;
}

MailComposer& MailComposer::Active() {
    auto& slot = MailSlot();
    if (!slot) {
        slot = std::make_unique<DesktopMailComposer>(Files::DataDir() / "opened.jsonl", false);
    }
    return *slot;
}

void MailComposer::SetActive(std::unique_ptr<MailComposer> composer) {
    MailSlot() = std::move(composer);
}

DesktopSystemBrowser::DesktopSystemBrowser(std::filesystem::path logFile, bool launch)
    : logFile_(std::move(logFile)), launch_(launch) {}

bool DesktopSystemBrowser::Open(const std::string& url) {
    // The prefix test is case-sensitive.
    if (!(StartsWith(url, "http://") || StartsWith(url, "https://")) || HasControlCharacter(url)) {
        LogError("Failed: the system browser opens only http and https addresses, not " + url);
        return false;
    }
    Log("Opening in the browser: " + url);
    Record(logFile_, "browser", url);
    return launch_ ? Launch(url) : true;
}

DesktopMailComposer::DesktopMailComposer(std::filesystem::path logFile, bool launch)
    : logFile_(std::move(logFile)), launch_(launch) {}

std::string DesktopMailComposer::MailtoUrl(const std::string& to, const std::string& subject,
                                           const std::string& body) {
    // Encoding "&" as "%26" keeps a subject such as "A&B" from starting another field.
    return "mailto:" + PercentEncode(to, "@") + "?subject=" + PercentEncode(subject) +
           "&body=" + PercentEncode(body);
}

bool DesktopMailComposer::Compose(const std::string& to, const std::string& subject,
                                  const std::string& body) {
    // Only the recipient is checked for control characters; a line break in the subject or body is
    // encoded as "%0A".
    if (to.empty() || HasControlCharacter(to) || to.find('@') == std::string::npos) {
        LogError("Failed: not a mail address: " + to);
        return false;
    }
    const std::string url = MailtoUrl(to, subject, body);
    Log("Composing a mail to " + to);
    Record(logFile_, "mail", url);
    return launch_ ? Launch(url) : true;
}

}  // namespace engine
