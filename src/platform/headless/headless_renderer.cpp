/*
 * Counts frames and the last list's items, and passes draw lists and capture requests on to the
 * capture object.
 */
#include "platform/headless/headless_renderer.h"

#include "platform/engine/draw_list.h"

namespace engine {

void HeadlessRenderer::Render(const DrawList& list) {
    ++frames_;
    lastItems_ = list.items.size();
    capture_.Render(list);
}

bool HeadlessRenderer::RequestCapture(const std::filesystem::path& file) {
    return capture_.RequestCapture(file);
}

}  // namespace engine
