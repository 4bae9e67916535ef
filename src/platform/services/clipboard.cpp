#include "platform/services/clipboard.h"

namespace engine {
namespace {

std::unique_ptr<Clipboard>& ActiveSlot() {
    static std::unique_ptr<Clipboard> active;
    return active;
}

}  // namespace

bool Clipboard::HasActive() {
    return ActiveSlot() != nullptr;
}

Clipboard& Clipboard::Active() {
    auto& slot = ActiveSlot();
    if (!slot) {
        slot = std::make_unique<MemoryClipboard>();
    }
    return *slot;
}

void Clipboard::SetActive(std::unique_ptr<Clipboard> clipboard) {
    ActiveSlot() = std::move(clipboard);
}

}  // namespace engine
