/*
 * Assembles the launcher's objects in code and hands their handles to one Marlo component. Marlo's
 * object is created inactive, the overlay is built under a canvas of its own, and Marlo's object
 * is switched on last, when its fields are filled. Small helpers make the sprites, labels, buttons
 * and panels and put what is drawn on the launcher's sorting layer. Two orderings run side by
 * side: depth decides which area gets the pointer, and the drawing order decides what is seen on
 * top, so a moved piece needs both to agree.
 */
#include "launcher/launcher_build.h"

#include <string>
#include <vector>

#include "launcher/MLWebViewMng.h"
#include "launcher/Marlo.h"
#include "launcher/launcher_button.h"
#include "launcher/notice_box.h"
#include "platform/engine/canvas.h"
#include "platform/engine/drawable.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/system/log.h"

namespace launcher {

namespace {

using engine::Object;
using engine::Vec3;

// Nearer the camera than the cover (-9.5), so the overlay's areas take the
// pointer before anything under it.
constexpr float kOverlayDepth = -9.7f;
// Within the overlay, the buttons before the panels before the sheet.
constexpr float kPanelDepth = -0.02f;
// Depths add up through the parents: a button on an ordinary panel ends at -9.7 - 0.02 - 0.04 =
// -9.76, in front of the full-screen touch area at -9.7.
constexpr float kButtonDepth = -0.04f;
// Wider and taller than any screen at the design's scale.
constexpr float kFullScreen = 6000.0f;
constexpr float kTextWidth = 496.0f;

const engine::Color kInk{0x2b / 255.0f, 0x2d / 255.0f, 0x42 / 255.0f, 1.0f};

Object* Sprite(const std::string& name, Object* parent, Vec3 at, const std::string& art,
               int order) {
    Object* object = engine::CreateSpriteObject(name, parent, at, "launcher/" + art, order);
    object->GetComponent<engine::Sprite>()->sortingLayer = kSortingLayer;
    return object;
}

engine::Label* Text(const std::string& name, Object* parent, Vec3 at, int size, const char* text,
                    float height = 60.0f) {
    engine::Label* label =
        engine::CreateLabel(name, parent, at, size, {kTextWidth, height}, kTextOrder, kInk);
    label->sortingLayer = kSortingLayer;
    label->text = text;
    return label;
}

// A button with its caption; pressing it calls Marlo::ButtonControl(type).
Object* Button(const std::string& name, Object* parent, Vec3 at, const std::string& art,
               const std::string& type, engine::Handle<engine::Label>& caption, const char* text,
               float scale = 1.0f) {
    // The depth passed in is replaced by kButtonDepth, so only the caller's x and y count.
    Object* button = Sprite(name, parent, {at.x, at.y, kButtonDepth}, art, kButtonOrder);
    button->SetLocalScale({scale, scale});
    auto* area = button->AddComponent<engine::BoxArea>();
    area->size = {250.0f, 68.0f};
    button->AddComponent<LauncherButton>()->type = type;
    engine::Label* label =
        engine::CreateLabel(name + "Text", button, {0, 4, 0}, 28, {220, 60}, kTextOrder, kInk);
    label->sortingLayer = kSortingLayer;
    label->text = text;
    // The caption goes out to one of Marlo's handles, which lets Marlo change the wording later.
    caption = label;
    return button;
}

Object* Panel(const std::string& name, Object* alert, const std::string& frame,
              const std::string& icon, float bandY) {
    Object* panel = Object::Create(name, alert);
    panel->SetLocalPosition({0, 0, kPanelDepth});
    Sprite(name + "Frame", panel, {0, 0, 0}, frame, kFrameOrder);
    Object* badge = Sprite(name + "Icon", panel, {-222, bandY, 0}, icon, kBoxOrder);
    badge->SetLocalScale({0.62f, 0.62f});
    // A panel starts hidden and also sits under AlertObj, which is off as well; both must be
    // active before the panel shows.
    panel->SetActive(false);
    return panel;
}

// The network panel stays up while a retried chain runs and under whatever
// alert that chain shows: all of it draws below the other panels' frames, and
// it lies a little further from the camera, so that their buttons take the
// pointer over its own.
void BelowOtherAlerts(Object* panel) {
    Vec3 at = panel->LocalPosition();
    panel->SetLocalPosition({at.x, at.y, kPanelDepth * 0.5f});
    std::vector<engine::Drawable*> drawables;
    // The panel is inactive by now, so the search has to take in inactive objects.
    panel->GetComponentsInChildren(drawables, true);
    for (engine::Drawable* drawable : drawables) {
        // Orders 510, 512, 515 and 520 become 502, 503, 504 and 505: the same sequence, still
        // above the sheet at 500 and below the other frames at 510. Run this once per panel; on a
        // second pass the new values would all fall to the default case and become 505.
        switch (drawable->order) {
            case kFrameOrder:
                drawable->order = kSheetOrder + 2;
                break;
            case kBoxOrder:
                drawable->order = kSheetOrder + 3;
                break;
            case kButtonOrder:
                drawable->order = kSheetOrder + 4;
                break;
            default:
                drawable->order = kSheetOrder + 5;
                break;
        }
    }
}

}  // namespace

Marlo* BuildLauncher() {
    // A launch starts from the class's set-up values (a test process builds
    // the game more than once).
    Marlo::iPadModelList = {"iPad8", "iPad13"};
    Marlo::iPhoneList = {{1125, 2436}, {828, 1792},  {1242, 2688},
                         {1080, 2340}, {1170, 2532}, {1284, 2778}};
    Marlo::ReviewVer = "0.0.0";
    Marlo::FullAdFlag = false;
    Marlo::FullAdVideoFlag = false;
    Marlo::MaintenanceFlag = false;
    Marlo::adSettingDone = false;
    // MLWebViewMng::Build may give nothing further down, and a handle from an earlier build would
    // then stay in place.
    Marlo::webviewMng.Reset();

    Object* marloObject = Object::Create("MarloObject");
    // Off while the fields are filled in, so Marlo does not come alive with empty handles.
    marloObject->SetActive(false);
    auto* marlo = marloObject->AddComponent<Marlo>();
    // The app's key and folder on the maker's launcher server.
    marlo->Bundle = "tarnhill";
    marlo->Path = "Tarnhill";

    Object* overlay = Object::Create("MarloCanvas");
    overlay->SetLocalPosition({0, 0, kOverlayDepth});
    auto* canvas = overlay->AddComponent<engine::Canvas>();
    canvas->sortingLayer = kSortingLayer;
    marlo->canvas = canvas;

    // Takes every tap while the overlay is up, so none reaches the game.
    Object* touch = Object::Create("MarloTouch", overlay);
    auto* area = touch->AddComponent<engine::BoxArea>();
    area->size = {kFullScreen, kFullScreen};
    marlo->boxCollider = area;

    Object* sheet = Sprite("MarloBackground", overlay, {0, 0, 0}, "sheet", kSheetOrder);
    // The scale counts on art 16 pixels wide: 6000 / 16 = 375 times.
    sheet->SetLocalScale({kFullScreen / 16.0f, kFullScreen / 16.0f});
    sheet->SetActive(false);
    marlo->BackgroundObj = sheet;

    Object* alert = Object::Create("AlertObj", overlay);
    alert->SetActive(false);
    marlo->AlertObj = alert;

    // The alerts' own texts are Japanese; Marlo puts the English ones in when
    // the system language is another.
    constexpr float kBand = 170.0f;
    Object* network = Panel("AlertNetwork", alert, "frame", "icon_network", kBand);
    marlo->NetworkIndex = Text("NetworkIndex", network, {20, kBand, 0}, 34, "通信エラー");
    marlo->NetworkDiscript = Text(
        "NetworkDiscript", network, {0, 30, 0}, 24,
        "サーバーに接続できませんでした。\n通信環境をご確認のうえ、\n再試行してください。", 180);
    Button("NetworkRetryBtn", network, {0, -140, 0}, "btn", "Retry", marlo->NetworkLink, "再試行");
    // Has to follow the last Text and Button of this panel, since it changes only the drawables
    // that exist when it runs.
    BelowOtherAlerts(network);
    marlo->AlertNetwork = network;

    Object* maintenance = Panel("AlertMaintenance", alert, "frame", "icon_maintenance", kBand);
    marlo->MaintenanceIndex =
        Text("MaintenanceIndex", maintenance, {20, kBand, 0}, 34, "メンテナンス中");
    marlo->MaintenanceDiscript = Text("MaintenanceDiscript", maintenance, {0, 30, 0}, 24,
                                      "ただいまメンテナンスを行っております。\n期間や詳しい内容は\n"
                                      "公式Twitterでお知らせしています。",
                                      180);
    Button("TwitterBtn", maintenance, {0, -140, 0}, "btn", "Twitter", marlo->MaintenanceLink,
           "公式Twitter");
    marlo->AlertMaintenance = maintenance;

    Object* update = Panel("AlertUpdate", alert, "frame", "icon_update", kBand);
    marlo->UpdateIndex =
        Text("UpdateIndex", update, {20, kBand, 0}, 30, "新しいバージョンがあります");
    marlo->UpdateDiscript =
        Text("UpdateDiscript", update, {0, 30, 0}, 24,
             "ストアで最新バージョンが公開されました。\nストアからアップデートしてください。", 180);
    Button("StoreBtn", update, {0, -140, 0}, "btn", "Store", marlo->UpdateLink, "アップデートする");
    marlo->AlertUpdate = update;

    constexpr float kTallBand = 330.0f;
    Object* news = Panel("AlertNews", alert, "frame_tall", "icon_news", kTallBand);
    marlo->NewsIndex = Text("NewsIndex", news, {20, kTallBand, 0}, 34, "お知らせ");
    Object* boxObj = Object::Create("NewsDiscriptObj", news);
    Object* boxSheet = Sprite("NewsDiscriptBox", boxObj, {0, 0, 0}, "text_box", kBoxOrder);
    // NoticeBox gives the sheet its size once a text is laid out; until then the zero scale keeps
    // it unseen.
    boxSheet->SetLocalScale({0.0f, 0.0f});
    engine::Label* noticeText = Text("NewsDiscript", boxObj, {0, 0, 0}, 24, "", 0);
    // NoticeBox moves this row as one piece, so the two buttons keep their places side by side
    // whatever the height of the text.
    Object* row = Object::Create("NewsButtons", news);
    Object* check = Button("NewsCheckBtn", row, {-124, 0, 0}, "btn", "Check", marlo->NewsCheck,
                           "詳しく見る", 0.86f);
    Object* close = Button("NewsCloseBtn", row, {124, 0, 0}, "btn_sub", "Close", marlo->NewsClose,
                           "閉じる", 0.86f);
    check->SetActive(false);
    close->SetActive(false);
    // The box and its label are placed relative to boxObj, the button row relative to the news
    // panel. The value of top means the same height in both only while boxObj stays at the panel's
    // origin.
    auto* box = boxObj->AddComponent<NoticeBox>();
    box->text = noticeText;
    box->background = boxSheet;
    box->buttons = row;
    box->width = 480.0f;
    box->top = 262.0f;
    // With 14 of padding and a line spacing of 1, 13 lines of size 24 take 13 * 31.2 + 28 = 433.6.
    // The box then ends at 262 - 433.6 = -171.6 and the button row lands 60 lower, at -231.6. A
    // higher limit lets long notices push the buttons further down the frame.
    box->maxLines = 13;
    marlo->NewsDiscriptObj = boxObj;
    marlo->NewsDiscript = noticeText;
    marlo->NewsCheckObj = check;
    marlo->NewsCloseObj = close;
    marlo->AlertNews = news;

    Object* att = Panel("AlertAtt", alert, "frame_tall", "icon_tracking", kTallBand);
    marlo->AttIndex =
        Text("AttIndex", att, {20, kTallBand, 0}, 28, "トラッキングがオフになっています");
    marlo->AttDiscript = Text("AttDiscript", att, {0, 170, 0}, 22,
                              "トラッキングがオフのため、\nあなたに合った広告を表示できません。\n"
                              "設定を開いてトラッキングを許可してください。",
                              200);
    marlo->AttDiscript->boxSize.x = 524.0f;  // the longest text of the overlay
    marlo->AttCaution =
        Text("AttCaution", att, {0, 40, 0}, 19,
             "※許可しない場合、あなたに合わない広告が\n表示されることがあります。", 70);
    // The three buttons stand 100 apart; with areas 68 high that leaves 32 between them, so their
    // areas do not overlap.
    Button("AttAllowBtn", att, {0, -90, 0}, "btn", "Allow", marlo->AttAllow, "許可する");
    Button("AttExtendBtn", att, {0, -190, 0}, "btn_sub", "While", marlo->AttExtend,
           "しばらく表示しない");
    Button("AttNotAllowBtn", att, {0, -290, 0}, "btn_sub", "NotAllow", marlo->AttNotAllow,
           "今はしない");
    marlo->AlertAtt = att;

    // The web page panel under the alerts.
    Object* webViewObj = Object::Create("WebViewObj", overlay);
    marlo->WebViewObj = webViewObj;
    // Without a web page panel the launcher still comes up: webviewMng stays empty and a log line
    // tells of it.
    if (MLWebViewMng* web = MLWebViewMng::Build(webViewObj)) {
        Marlo::webviewMng = web;
    } else {
        engine::Log("Launcher: no web page panel in this build");
    }

    // Must come last: whatever Marlo does on waking can then rely on the canvas, panels and labels
    // being in place.
    marloObject->SetActive(true);
    return marlo;
}

}  // namespace launcher
