/*
 * Carries out a share on the desktop by writing it to a folder of its own and then copying the
 * message to the clipboard. The folder and share.json decide success; a failed image copy or
 * clipboard call is only reported in the log. The sheet in use is made on first demand unless one
 * was set before.
 */
#include "platform/services/share_sheet.h"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/services/clipboard.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"

namespace engine {
namespace {

std::unique_ptr<ShareSheet>& ActiveSlot() {
    static std::unique_ptr<ShareSheet> active;
    return active;
}

}  // namespace

bool ShareSheet::HasActive() {
    return ActiveSlot() != nullptr;
}

ShareSheet& ShareSheet::Active() {
    auto& slot = ActiveSlot();
    if (!slot)
        slot = std::make_unique<DesktopShareSheet>(Files::DataDir() / "outbox");
    return *slot;
}

void ShareSheet::SetActive(std::unique_ptr<ShareSheet> sheet) {
    ActiveSlot() = std::move(sheet);
}

DesktopShareSheet::DesktopShareSheet(std::filesystem::path outboxDir)
    : outboxDir_(std::move(outboxDir)) {}

bool DesktopShareSheet::Share(const std::string& text, const std::string& link,
                              const std::filesystem::path& imagePath) {
    const std::string message = link.empty() ? text : text + " " + link;

    // One folder per share, named by time so that the outbox lists in order.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Device::Now().time_since_epoch())
            .count();
    char name[64];
    // count_ goes up with each share of this sheet, so two shares in the same millisecond still
    // get different folders, such as ones ending in -1 and -2.
    std::snprintf(name, sizeof name, "share-%lld-%d", static_cast<long long>(ms), ++count_);
    const std::filesystem::path folder = outboxDir_ / name;
    if (!Files::EnsureDirectory(folder)) {
        LogError("Failed: cannot create the share folder " + folder.string());
        return false;
    }

    // "image" stays null both when no image was given and when its copy fails.
    nlohmann::json share = {{"text", text}, {"link", link}, {"image", nullptr}};
    if (!imagePath.empty()) {
        // With an error code the copy reports failure instead of throwing, and the share goes on
        // without the image.
        std::error_code ec;
        const std::filesystem::path copy = folder / imagePath.filename();
        std::filesystem::copy_file(imagePath, copy,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            LogWarning("Failed: share image " + imagePath.string() + ": " + ec.message());
        } else {
            share["image"] = copy.filename().string();
        }
    }
    // Written after the image, so the record names only a copy that was made.
    if (!Files::WriteFileAtomic(folder / "share.json", share.dump(2) + "\n")) {
        LogError("Failed: cannot write " + (folder / "share.json").string());
        return false;
    }
    // Set only once share.json is written; a failed share leaves the previous folder here.
    lastShare_ = folder;

    const bool copied = Clipboard::Active().SetText(message);
    Log(std::string("Share: ") + (copied ? "text copied to the clipboard; " : "") + "saved to " +
        folder.string());
    return true;
}

}  // namespace engine
