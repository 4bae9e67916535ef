#include "points/points_build.h"

#include <string>

#include "frontend/StartMng.h"
#include "platform/engine/canvas.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/touch_area.h"
#include "platform/services/web_view_object.h"
#include "points/PlumoButton.h"
#include "points/PlumoMng.h"
#include "points/PlumoSDK.h"

namespace points {

namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;

// Nearer than the title and the cover, behind the launcher's overlay (-9.7),
// so touches reach the nearest area first.
constexpr float kLayerDepth = -9.6f;
constexpr float kButtonDepth = -0.01f;
constexpr float kFullScreen = 6000.0f;
constexpr float kBarHeight = 96.0f;
const engine::Color kInk{0x2b / 255.0f, 0x2d / 255.0f, 0x42 / 255.0f, 1.0f};

Object* Sprite(const std::string& name, Object* parent, Vec3 at, const std::string& art, int order,
               engine::Color color = engine::Color::White()) {
    Object* object = engine::CreateSpriteObject(name, parent, at, art, order, color);
    object->GetComponent<engine::Sprite>()->sortingLayer = kSortingLayer;
    return object;
}

// The white picture (16 pixels across) stretched to `size`.
Object* Sheet(const std::string& name, Object* parent, Vec3 at, Vec2 size, engine::Color color,
              int order) {
    Object* sheet = Sprite(name, parent, at, "ui/white", order, color);
    sheet->SetLocalScale({size.x / 16.0f, size.y / 16.0f});
    return sheet;
}

engine::Label* Text(const std::string& name, Object* parent, Vec3 at, int size, Vec2 box, int order,
                    const std::string& text, engine::Color color = kInk) {
    engine::Label* label = engine::CreateLabel(name, parent, at, size, box, order, color);
    label->sortingLayer = kSortingLayer;
    label->text = text;
    return label;
}

PlumoButton* Button(const std::string& name, Object* parent, Vec3 at, const std::string& art,
                    int order, Vec2 touch) {
    Object* object = Sprite(name, parent, {at.x, at.y, at.z + kButtonDepth}, art, order);
    object->AddComponent<engine::BoxArea>()->size = touch;
    return object->AddComponent<PlumoButton>();
}

void BuildPortal(PlumoSDK* sdk, Object* layer) {
    const int o = kPortalOrder;
    Object* content = Object::Create("WebviewContent", layer);
    content->SetLocalPosition({0.0f, -960.0f, -0.05f});
    // The body takes every touch on the portal, so nothing under it is pressed.
    Object* body = Sheet("Body", content, {0, 0, 0}, {16, 16}, {0.96f, 0.97f, 1.0f, 1.0f}, o);
    body->AddComponent<engine::BoxArea>()->size = {16.0f, 16.0f};

    Object* area = Object::Create("WebviewObjRect", content);
    auto* rect = area->AddComponent<engine::LayoutRect>();
    Sheet("Paper", area, {0, 0, 0}, {16, 16}, engine::Color::White(), o + 1);

    Object* top = Sprite("TopObj", content, {0, 0, 0}, "webpanel/title_bar", o + 10);
    top->AddComponent<engine::LayoutRect>()->size = {640.0f, kBarHeight};
    Text("PortalTitle", top, {0, 0, 0}, 34, {400, kBarHeight}, o + 12, "ポイントサービス",
         engine::Color::White());
    PlumoButton* back = Button(kBackButton, top, {-262, 0, 0}, "points/btn_back", o + 14, {76, 76});
    back->onClick = [sdk = engine::Handle<PlumoSDK>(sdk)] {
        if (PlumoSDK* s = sdk.Get())
            s->Back();
    };
    PlumoButton* close =
        Button(kCloseButton, top, {262, 0, 0}, "webpanel/btn_close", o + 14, {76, 76});
    close->onClick = [sdk = engine::Handle<PlumoSDK>(sdk)] {
        if (PlumoSDK* s = sdk.Get())
            s->Hide();
    };

    Object* bottom = Sprite("BottomObj", content, {0, 0, 0}, "points/bottom_bar", o + 10);
    bottom->AddComponent<engine::LayoutRect>()->size = {640.0f, kBarHeight};
    float x = -234.0f;
    for (const MenuPage& menu : kMenuPages) {
        PlumoButton* button = Button(std::string("PlumoMenu_") + menu.page, bottom, {x, 2, 0},
                                     "points/btn_menu", o + 14, {148, 72});
        Text(std::string("PlumoMenuText_") + menu.page, button->Owner(), {0, 4, 0}, 24, {140, 60},
             o + 16, menu.caption);
        button->onClick = [sdk = engine::Handle<PlumoSDK>(sdk), page = std::string(menu.page)] {
            if (PlumoSDK* s = sdk.Get())
                s->Menu(page);
        };
        sdk->BotMenus.push_back(button);
        x += 156.0f;
    }
    content->SetActive(false);

    sdk->WebviewContent = content;
    sdk->WebviewObjRect = rect;
    sdk->TopObj = top;
    sdk->BottomObj = bottom;
    sdk->BackButton = back;
    sdk->CloseButton = close;
}

void BuildInvitation(PlumoSDK* sdk, Object* layer) {
    const int o = kInfoOrder;
    Object* info = Object::Create("InfomationObj", layer);
    info->SetLocalPosition({0, 0, -0.03f});
    Object* shade = Sheet("InfoShade", info, {0, 0, 0}, {kFullScreen, kFullScreen},
                          {0.0f, 0.0f, 0.0f, 0.55f}, o);
    shade->AddComponent<engine::BoxArea>()->size = {16.0f, 16.0f};
    Object* frame = Sprite("InfoFrame", info, {0, 0, -0.005f}, "points/frame", o + 1);
    Text("InfoTitle", frame, {30, 266, 0}, 32, {440, 60}, o + 3, "ポイントサービス");
    Text("InfoBody", frame, {0, 110, 0}, 26, {480, 200}, o + 3,
         "ログインすると、毎日のミッションで\nポイントがたまります。\nたまったポイントは"
         "ポイントサイトで\n受け取れます。");
    engine::Handle<PlumoSDK> self(sdk);
    PlumoButton* login =
        Button(kInfoLoginButton, frame, {0, -60, 0}, "points/btn_wide", o + 4, {360, 84});
    Text("InfoLoginText", login->Owner(), {0, 4, 0}, 30, {340, 70}, o + 6, "ログインする",
         engine::Color::White());
    login->onClick = [self] {
        if (PlumoSDK* s = self.Get())
            s->InfoLoginButton();
    };
    PlumoButton* toggle =
        Button(kInfoToggle, frame, {-150, -170, 0}, "panel/check_box", o + 4, {52, 52});
    toggle->toggle = true;
    Object* mark = Sprite("InfoToggleMark", toggle->Owner(), {0, 0, 0}, "panel/check_mark", o + 5);
    toggle->checkMark = mark;
    toggle->SetIsOn(false);
    Text("InfoToggleText", frame, {40, -170, 0}, 26, {320, 60}, o + 3, "次回から表示しない");
    toggle->onClick = [self] {
        if (PlumoSDK* s = self.Get())
            s->InfoToggleValueChange();
    };
    PlumoButton* close =
        Button(kInfoCloseButton, frame, {230, 262, 0}, "webpanel/btn_close", o + 4, {76, 76});
    close->onClick = [self] {
        if (PlumoSDK* s = self.Get())
            s->InfoCloseButton();
    };
    info->SetActive(false);
    sdk->InfomationObj = info;
    sdk->InfoToggle = toggle;
}

void BuildMissionPanel(PlumoSDK* sdk, Object* layer, StartMng* start) {
    const int o = kPanelOrder;
    Object* modal = Object::Create("PlumoModal", layer);
    modal->SetLocalPosition({0, 0, -0.02f});
    modal->SetActive(false);
    auto* panel = modal->AddComponent<PlumoMng>();
    Object* shade = Sheet("PanelShade", modal, {0, 0, 0}, {kFullScreen, kFullScreen},
                          {0.0f, 0.0f, 0.0f, 0.45f}, o);
    shade->AddComponent<engine::BoxArea>()->size = {16.0f, 16.0f};
    Object* frame = Sprite("PanelFrame", modal, {0, 0, -0.005f}, "points/frame", o + 1);
    Text("PanelTitle", frame, {30, 266, 0}, 32, {440, 60}, o + 3, "デイリーミッション");
    engine::Label* discript =
        Text("DiscriptText", frame, {0, 140, 0}, 26, {500, 110}, o + 3, PlumoMng::kPlayText);
    engine::Label* count =
        Text("CountText", frame, {0, 60, 0}, 28, {500, 60}, o + 3, PlumoMng::kWatchText);
    engine::Label* clear = Text("ClearText", frame, {0, 140, 0}, 36, {500, 80}, o + 3,
                                "ミッションクリア！", {0.94f, 0.28f, 0.44f, 1.0f});
    engine::Label* ungained =
        Text("UngainedText", frame, {0, -130, 0}, 28, {500, 60}, o + 3, PlumoMng::kNoPointsText);
    engine::Handle<PlumoMng> self(panel);
    PlumoButton* video =
        Button(kPanelVideoButton, frame, {0, -30, 0}, "points/btn_video", o + 4, {360, 84});
    Text("VideoText", video->Owner(), {20, 4, 0}, 28, {300, 70}, o + 6, "動画を見る",
         engine::Color::White());
    video->onClick = [self] {
        if (PlumoMng* p = self.Get())
            p->OnVideoButton();
    };
    PlumoButton* link =
        Button(kPanelLinkButton, frame, {0, -230, 0}, "points/btn_wide", o + 4, {360, 84});
    Text("LinkText", link->Owner(), {0, 4, 0}, 28, {340, 70}, o + 6, "ポイントサイトへ",
         engine::Color::White());
    link->onClick = [self] {
        if (PlumoMng* p = self.Get())
            p->OnRewardLink();
    };
    PlumoButton* close =
        Button(kPanelCloseButton, frame, {230, 262, 0}, "webpanel/btn_close", o + 4, {76, 76});
    close->onClick = [self] {
        if (PlumoMng* p = self.Get())
            p->OnClose();
    };
    panel->startMng = start;
    panel->DiscriptText = discript;
    panel->CountText = count;
    panel->ClearText = clear->Owner();
    panel->UngainedText = ungained;
    panel->VideoButton = video->Owner();
    sdk->PlumoModal = modal;
}

}  // namespace

PlumoSDK* BuildPointClient(StartMng* start) {
    Object* sdkObject = Object::Create("PlumoSDK");
    auto* sdk = sdkObject->AddComponent<PlumoSDK>();
    Object* layer = Object::Create("PlumoCanvas");
    layer->SetLocalPosition({0, 0, kLayerDepth});
    auto* canvas = layer->AddComponent<engine::Canvas>();
    canvas->sortingLayer = kSortingLayer;
    sdk->canvas = canvas;
    sdk->titleMng = start;
    BuildMissionPanel(sdk, layer, start);
    BuildInvitation(sdk, layer);
    BuildPortal(sdk, layer);
    return sdk;
}

}  // namespace points
