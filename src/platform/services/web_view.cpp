/*
 * Owns the one installed web view factory; Active() returns null while none is set, and setting
 * another destroys the previous one.
 */
#include "platform/services/web_view.h"

namespace engine {

namespace {
std::unique_ptr<WebViewFactory>& ActiveFactory() {
    static std::unique_ptr<WebViewFactory> factory;
    return factory;
}
}  // namespace

WebViewFactory* WebViewFactory::Active() { return ActiveFactory().get(); }

void WebViewFactory::SetActive(std::unique_ptr<WebViewFactory> factory) {
    ActiveFactory() = std::move(factory);
}

}  // namespace engine
