#include "platform/headless/headless_renderer.h"

#include "platform/draw_list.h"
#include "platform/log.h"

namespace engine {

void HeadlessRenderer::Render(const DrawList& list) {
    ++frames_;
    lastItems_ = list.items.size();
}

bool HeadlessRenderer::RequestCapture(const std::filesystem::path& file) {
    LogError("Failed: screen capture is not available on the headless host: " + file.string());
    return false;
}

}  // namespace engine
