// The point client's portal: the service's pages in an embedded web view
// inside the client's own full-screen panel (a top bar with back and close,
// the web area, a bottom bar of menu buttons), sliding up from the bottom edge
// when it opens and down when it closes; the messages the pages send through
// the web view's message scheme; and the sign-in invitation.
#include <algorithm>
#include <cmath>

#include "frontend/UiMng.h"
#include "launcher/MLWebViewMng.h"
#include "platform/engine/tween.h"
#include "platform/services/external_apps.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "platform/system/screen.h"
#include "points/PlumoButton.h"
#include "points/PlumoData.h"
#include "points/PlumoSDK.h"
#include "points/point_answers.h"
#include "services/CmnMng.h"

namespace {

constexpr float kTallBarOffset = 40.0f;

bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

}  // namespace

// --- layout ------------------------------------------------------------------------

float PlumoSDK::LayerHeight() const {
    const engine::Canvas* layer = canvas.Get();
    const float referenceWidth = layer != nullptr && layer->referenceResolution.x > 0.0f
                                     ? layer->referenceResolution.x
                                     : static_cast<float>(UiMng::targetWidth);
    const int w = engine::Screen::Width();
    const int h = engine::Screen::Height();
    if (w <= 0 || h <= 0) {
        return 960.0f;
    }
    return static_cast<float>(h) * referenceWidth / static_cast<float>(w);
}

void PlumoSDK::LayOut() {
    engine::Object* content = WebviewContent.Get();
    engine::Object* top = TopObj.Get();
    engine::Object* bottom = BottomObj.Get();
    engine::LayoutRect* area = WebviewObjRect.Get();
    if (content == nullptr || top == nullptr || bottom == nullptr || area == nullptr) {
        engine::LogWarning("PlumoSDK: the portal is not built");
        return;
    }
    const engine::Canvas* layer = canvas.Get();
    const float width = layer != nullptr ? layer->referenceResolution.x : 640.0f;
    const float height = LayerHeight();
    // Tall screens keep the bars clear of the notch and the home indicator.
    const bool tall = UiMng::scrnHeight > 6.4f;
    const float topOffset = tall ? -kTallBarOffset : 0.0f;
    const float bottomOffset = tall ? kTallBarOffset : 0.0f;
    auto* topRect = top->GetComponent<engine::LayoutRect>();
    auto* bottomRect = bottom->GetComponent<engine::LayoutRect>();
    const float topHeight = topRect != nullptr ? topRect->size.y : 96.0f;
    const float bottomHeight = bottomRect != nullptr ? bottomRect->size.y : 96.0f;
    const float half = height * 0.5f;
    top->SetLocalPosition({0.0f, half + topOffset - topHeight * 0.5f, top->LocalPosition().z});
    bottom->SetLocalPosition(
        {0.0f, -half + bottomOffset + bottomHeight * 0.5f, bottom->LocalPosition().z});
    // The web area fills the room between the bars.
    const float areaHeight = std::max(
        0.0f, height - (topHeight + bottomHeight + std::fabs(topOffset) + std::fabs(bottomOffset)));
    area->size = {width, areaHeight};
    const float areaTop = half + topOffset - topHeight;
    engine::Object* areaObject = area->Owner();
    areaObject->SetLocalPosition(
        {0.0f, areaTop - areaHeight * 0.5f, areaObject->LocalPosition().z});
    if (engine::Object* paper = areaObject->Find("Paper")) {
        paper->SetLocalScale({width / 16.0f, areaHeight / 16.0f});
    }
    if (engine::Object* body = content->Find("Body")) {
        body->SetLocalScale({width / 16.0f, height / 16.0f});
    }
    if (!showFlag) {
        // Anchored at 0: one layer's height below its open place, out of sight.
        ContentMove(0.0f);
    } else if (!engine::Tween::IsTweening(content)) {
        ContentMove(height);
    }
    if (PlumoButton* back = BackButton.Get()) {
        // The portal's pages carry their own way back; the bar's button stays off.
        back->SetInteractable(false);
    }
}

void PlumoSDK::ContentMove(float next) {
    engine::Object* content = WebviewContent.Get();
    if (content == nullptr) {
        return;
    }
    content->SetLocalPosition({0.0f, next - LayerHeight(), content->LocalPosition().z});
    engine::WebViewObject* web = webView.Get();
    if (web != nullptr && WebviewObjRect.Get() != nullptr) {
        web->BindFrame(*WebviewObjRect.Get());
    }
}

// --- opening and closing -----------------------------------------------------------------

engine::WebView* PlumoSDK::View() const {
    engine::WebViewObject* web = webView.Get();
    return web != nullptr ? web->View() : nullptr;
}

void PlumoSDK::SetWebview() {
    engine::Object* holder = engine::Object::Create("PlumoWebView", Owner());
    auto* web = holder->AddComponent<engine::WebViewObject>();
    webView = web;
    if (!web->Create()) {
        return;
    }
    if (WebviewObjRect.Get() != nullptr) {
        web->BindFrame(*WebviewObjRect.Get());
    }
    engine::WebView* view = web->View();
    view->SetUserAgentMarker(engine::Config::GetString("UserAgentMarker"));
    view->SetSpinner(true);
    view->SetBackKeyIgnored(true);
    view->SetMessageSchemes({MLWebViewMng::kMessageScheme, "appid"});
    engine::Handle<PlumoSDK> self(this);
    engine::WebViewCallbacks callbacks;
    callbacks.pageStarted = [self](const std::string& url) {
        if (PlumoSDK* sdk = self.Get()) {
            sdk->PageStarted(url);
        }
    };
    callbacks.pageFinished = [self](const std::string& url) {
        if (PlumoSDK* sdk = self.Get()) {
            sdk->PageFinished(url);
        }
    };
    callbacks.pageFailed = [self](const std::string& url, const std::string& error) {
        engine::LogWarning("PlumoSDK: " + url + ": " + error);
        // A failed page ends its load as a finished one does: nothing stays locked.
        if (PlumoSDK* sdk = self.Get()) {
            sdk->PageFinished(url);
        }
    };
    callbacks.message = [self](const std::string& message) {
        if (PlumoSDK* sdk = self.Get()) {
            sdk->MessageReceived(message);
        }
    };
    view->SetCallbacks(std::move(callbacks));
}

void PlumoSDK::Show() {
    if (showFlag) {
        return;
    }
    showFlag = true;
    if (CallbackScript != nullptr) {
        CallbackScript->PLPortalOpen();
    }
    if (engine::Object* layer = canvas.Get() != nullptr ? canvas.Get()->Owner() : nullptr) {
        layer->SetActive(true);
    }
    if (engine::Object* content = WebviewContent.Get()) {
        content->SetActive(true);
    }
    SetWebview();
    if (engine::WebView* view = View()) {
        view->Load(PortalEntryUrl());
        view->SetVisible(true);
    }
    engine::Object* content = WebviewContent.Get();
    if (content == nullptr) {
        return;
    }
    const float from = content->LocalPosition().y + LayerHeight();
    engine::Handle<PlumoSDK> self(this);
    engine::Tween::Value(content, from, LayerHeight(), kSlideSeconds,
                         [self](float next) {
                             if (PlumoSDK* sdk = self.Get()) {
                                 sdk->ContentMove(next);
                             }
                         })
        .Ease(engine::EaseType::Linear)
        .OnComplete(Owner(), "ShowComplete");
}

void PlumoSDK::Hide() {
    engine::Object* content = WebviewContent.Get();
    if (!showFlag || content == nullptr) {
        return;
    }
    engine::Tween::Stop(content);
    const float from = content->LocalPosition().y + LayerHeight();
    engine::Handle<PlumoSDK> self(this);
    engine::Tween::Value(content, from, 0.0f, kSlideSeconds,
                         [self](float next) {
                             if (PlumoSDK* sdk = self.Get()) {
                                 sdk->ContentMove(next);
                             }
                         })
        .Ease(engine::EaseType::Linear)
        .OnComplete(Owner(), "HideComplete");
}

void PlumoSDK::HideComplete() {
    if (engine::WebViewObject* web = webView.Get()) {
        web->DestroyView();
        engine::Destroy(web->Owner());
    }
    webView.Reset();
    showFlag = false;
    if (engine::Object* content = WebviewContent.Get()) {
        content->SetActive(false);
    }
    if (CallbackScript != nullptr) {
        CallbackScript->PLCloseComplete();
    }
}

void PlumoSDK::Menu(const std::string& page) {
    if (engine::WebView* view = View()) {
        view->Load(MenuUrl(page));
    }
}

void PlumoSDK::Back() {
    if (engine::WebView* view = View()) {
        view->GoBack();
    }
}

void PlumoSDK::Reload() {
    if (engine::WebView* view = View()) {
        view->ClearCache();
        view->Reload();
    }
}

void PlumoSDK::SetMenusInteractable(bool on) {
    for (const auto& button : BotMenus) {
        if (PlumoButton* b = button.Get()) {
            b->SetInteractable(on);
        }
    }
}

// --- the pages ------------------------------------------------------------------------

void PlumoSDK::PageStarted(const std::string& url) {
    const std::string signInHost = engine::Config::GetString("SignInHost");
    const std::string signInPages = signInHost.empty() ? std::string() : signInHost + "/ap/";
    if (!Contains(url, points::HostOf(plurl)) && !Contains(url, signInPages)) {
        // The portal only shows the service's and the sign-in provider's pages.
        if (!engine::SystemBrowser::Active().Open(url)) {
            engine::LogWarning("PlumoSDK: the browser refused " + url);
        }
        if (engine::WebView* view = View()) {
            view->GoBack();
        }
    }
    if ((Contains(url, "login_check.php") || Contains(url, "login_complete.php") ||
         Contains(url, signInHost.empty() ? std::string() : signInHost + "/ap/signin")) &&
        engine::Device::InternetReachability() != engine::NetworkReachability::NotReachable) {
        if (PlumoButton* close = CloseButton.Get()) {
            close->SetInteractable(false);
        }
    }
    SetMenusInteractable(false);
}

void PlumoSDK::PageFinished(const std::string& url) {
    const std::string signInHost = engine::Config::GetString("SignInHost");
    if (signInHost.empty() || !Contains(url, signInHost + "/ap/")) {
        SetMenusInteractable(true);
    }
    if (PlumoButton* close = CloseButton.Get()) {
        close->SetInteractable(true);
    }
}

void PlumoSDK::MessageReceived(const std::string& address) {
    const PlumoMessage message = PlumoMessage::Parse(address);
    // Each row is tested on its own, in this order.
    if (message.path == "userdata") {
        const auto token = message.args.find("token");
        const auto userId = message.args.find("userid");
        if (token != message.args.end() && userId != message.args.end() && !token->second.empty() &&
            !userId->second.empty()) {
            SignIn(token->second, userId->second);
        } else {
            engine::LogWarning("PlumoSDK: a sign-in message without its token or user id");
        }
    }
    if (message.scheme == "appid") {
        const std::string store = engine::Device::Platform() == engine::DevicePlatform::IPhone
                                      ? engine::Config::GetString("IosStorePageURL")
                                      : engine::Config::GetString("StorePageURL");
        if (!message.path.empty() && !engine::SystemBrowser::Active().Open(store + message.path)) {
            engine::LogWarning("PlumoSDK: the browser refused " + store + message.path);
        }
    }
    if (message.path == "videoPlay") {
        if (CallbackScript != nullptr) {
            CallbackScript->PLPlayVideo();
        }
    }
    if (message.path == "logout") {
        SignOut();
        Hide();
    }
    if (message.path == "caution") {
        SignOut();
    }
}

// --- the invitation -----------------------------------------------------------------------

void PlumoSDK::InfoShow() {
    if (PlumoData::LoadString(kInfoKey, "") == "True") {
        return;
    }
    if (CallbackScript != nullptr) {
        CallbackScript->PLInfoShowComplete();
    }
    if (engine::Object* layer = canvas.Get() != nullptr ? canvas.Get()->Owner() : nullptr) {
        layer->SetActive(true);
    }
    if (engine::Object* info = InfomationObj.Get()) {
        info->SetActive(true);
    }
}

void PlumoSDK::InfoLoginButton() {
    if (engine::Object* info = InfomationObj.Get()) {
        info->SetActive(false);
    }
    Show();
}

void PlumoSDK::InfoToggleValueChange() {
    const PlumoButton* toggle = InfoToggle.Get();
    PlumoData::SaveString(kInfoKey, PlumoData::BoolText(toggle != nullptr && toggle->isOn));
}

void PlumoSDK::InfoCloseButton() {
    if (CallbackScript != nullptr) {
        CallbackScript->PLInfoCloseComplete();
    }
    if (engine::Object* info = InfomationObj.Get()) {
        info->SetActive(false);
    }
}
