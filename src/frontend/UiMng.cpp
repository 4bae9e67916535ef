/*
 * Fits the world to the screen and dresses the character figures from the stored selection.
 * Start-up sizing runs first and publishes the extents and shared tables as statics; the layout
 * pass then reads those extents to move the bars, records positions and ends with dressing and the
 * web view hook. Dressing reads the stored numbers once, gives every figure the same look, and
 * fits the title figure last because that needs the position recorded by the layout. Stored
 * numbers are range-checked where they index a table, so a bad one shows item 0.
 */
#include "frontend/UiMng.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/stored_keys.h"
#include "platform/engine/camera.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "platform/system/screen.h"
#include "platform/system/settings.h"

engine::Handle<UiMng> UiMng::mng;
int UiMng::targetWidth = 640;
float UiMng::scrnWidth = 3.2f;
float UiMng::scrnHeight = 4.8f;
std::vector<engine::SpriteImage> UiMng::cmnNums;
std::vector<engine::Color> UiMng::colors;
std::vector<engine::Color> UiMng::ballColors;
int UiMng::addTop = 0;
int UiMng::addBot = 0;
bool UiMng::safeArea = false;
engine::Vec3 UiMng::BackgroundPosi;
engine::Vec3 UiMng::GmStagePosi;
engine::HookList<engine::Object*> UiMng::startLauncher;
engine::HookList<> UiMng::webViewInit;

namespace {

// Tall screens (height over twice the width) get margins of this many pixels
// at both edges, for the notch and the home indicator.
constexpr int kSafeMargin = 50;
// Room kept above the bottom edge: 1 unit for the banner advertisement and a
// tenth for the bar itself.
constexpr float kBottomRoom = 1.1f;
constexpr float kTabletSpread = 0.64f;
constexpr float kReferenceHeight = 960.0f;

// A missing key reads 0, which is also the first item of every table, so a fresh store dresses the
// figures in item 0 throughout.
int StoredInt(std::string_view key) {
    return engine::Settings::GetInt(std::string(key), 0);
}

bool InRange(int value, std::size_t count) {
    return value >= 0 && static_cast<std::size_t>(value) < count;
}

// A stored selection indexes the tables directly; one that does not fit them
// (a damaged store, a save from a newer version) shows item 0 instead of
// reading past the table.
int Checked(int value, std::size_t count, const char* what) {
    if (InRange(value, count)) {
        return value;
    }
    engine::LogWarning("Failed: " + std::string(what) + " " + std::to_string(value) +
                       " is not in the table of " + std::to_string(count) + "; showing 0");
    // An empty table also gives 0, which is no valid index there. Whoever indexes with the result
    // has to rule out the empty table separately, as CheckedColor and DressFigure do.
    return 0;
}

// An empty palette gives white; otherwise an index that does not fit gives the first colour.
engine::Color CheckedColor(const std::vector<engine::Color>& palette, int index, const char* what) {
    if (palette.empty()) {
        return engine::Color::White();
    }
    return palette[static_cast<std::size_t>(Checked(index, palette.size(), what))];
}

void Tint(engine::Object* object, const engine::Color& color) {
    if (auto* sprite = object->GetComponent<engine::Sprite>()) {
        sprite->color = color;
    }
}

// The clone of a template draws with the figure's body: same sorting layer,
// order shifted by the piece's offset.
void PlaceInDrawingOrder(engine::Object* piece, const engine::Sprite& body, int offset) {
    // With a body at order 120 the eyes come to 121, a part's front to 122 and its back layer to
    // 119. A piece without a sprite of its own is left alone.
    if (auto* sprite = piece->GetComponent<engine::Sprite>()) {
        sprite->sortingLayer = body.sortingLayer;
        sprite->order = body.order + offset;
    }
}

}  // namespace

UiMng::CharaLook UiMng::CharaLook::Stored() {
    CharaLook look;
    look.body = StoredInt(Key::setCharaBody);
    look.eye = StoredInt(Key::setCharaEye);
    look.parts = StoredInt(Key::setCharaParts);
    look.colorBody = StoredInt(Key::setColorBody);
    look.colorEye = StoredInt(Key::setColorEye);
    look.colorParts = StoredInt(Key::setColorParts);
    return look;
}

// The 640.0 keeps the division in floating point: 750 x 1334 gives 640 / 750 * 1334 = 1138.35, so
// 1138. The width must not be zero.
int UiMng::VirtualScreenHeight(int w, int h) {
    // Rounded to the nearest integer, halves to the even neighbour.
    return static_cast<int>(std::nearbyint(640.0 / w * h));
}

// A 640 x 960 screen at 100 pixels a unit gives 960 / 100 * 0.5 = 4.8, the same as scrnHeight for
// that screen.
float UiMng::CameraHalfHeight(int w, int h, float pixelsToUnits) {
    return static_cast<float>(VirtualScreenHeight(w, h)) / pixelsToUnits * 0.5f;
}

// Sizing comes before the launcher, whose subscribers may read the extents and tables at once. The
// flag is set before the call and makes Start leave the layout pass to the launcher.
void UiMng::Awake() {
    StartUpSizing();
    if (!startLauncher.Empty()) {
        launcherStarted_ = true;
        startLauncher.Call(MarloObject.Get());
    }
}

void UiMng::Start() {
    // Without a launcher nobody else runs the layout pass, and the play scene
    // and the scene switch read the positions it records.
    if (!launcherStarted_ && !layoutDone_) {
        UIControl();
    }
}

// The statics receive copies of the tables, so a field filled after this has run does not reach
// the screens that read the statics. Without a main camera only the camera's size is skipped.
void UiMng::StartUpSizing() {
    mng = this;
    cmnNums = CmnNums;

    const int w = engine::Screen::Width();
    const int h = engine::Screen::Height();
    if (engine::Camera* camera = engine::Camera::Main()) {
        // The camera keeps fitting itself by the same rule, so a resized
        // desktop window stays right; the value is set for anything that
        // reads the field.
        camera->orthographicSize = CameraHalfHeight(w, h, pixelsToUnits);
    }

    colors = Colors;
    ballColors = BallColors;

    // The shorter side is made 6.4 units long. For 750 x 1334, s is 750 / 320 = 2.34, which gives
    // a scrnWidth of 3.2 and a scrnHeight of 5.69; turned to landscape, the two values change
    // places.
    const float s = static_cast<float>(std::min(w, h)) / (static_cast<float>(targetWidth) * 0.5f);
    scrnWidth = static_cast<float>(w) / s / 100.0f;
    scrnHeight = static_cast<float>(h) / s / 100.0f;
    engine::Log("UiMng: screen " + std::to_string(w) + "x" + std::to_string(h) + ", world " +
                std::to_string(scrnWidth * 2.0f) + " x " + std::to_string(scrnHeight * 2.0f) +
                " units");
}

// May run repeatedly: the bars are placed from the screen edge rather than from where they stand,
// so another pass puts them at the same height.
void UiMng::UIControl() {
    // 6.4 is twice the portrait scrnWidth of 3.2. A screen of 1125 x 2436 has a scrnHeight of 6.93
    // and gets the margins; one of 750 x 1334, with 5.69, does not.
    if (scrnHeight > 6.4f) {
        safeArea = true;
        addTop = kSafeMargin;
        addBot = kSafeMargin;
    }

    for (const auto& canvas : cnvs) {
        if (canvas) {
            canvas->referenceResolution = {static_cast<float>(targetWidth), kReferenceHeight};
        }
    }

    for (const auto& top : TopObj) {
        if (top) {
            const engine::Vec3 p = top->Position();
            // Margins are in pixels, 100 to the unit: at a height of 6.93 the margin of 50 puts
            // the bar at 6.43.
            top->SetPosition({p.x, scrnHeight - static_cast<float>(addTop) / 100.0f, p.z});
        }
    }

    // The header items move apart on tablets. The move is relative, so it is
    // made once: a second pass after a launcher retry leaves them in place.
    if (!tabletSpread_ && engine::Device::Model().find("iPad") != std::string::npos) {
        if (TopInnerObj.size() < 4) {
            engine::LogWarning("Failed: the tablet header needs 4 items, the scene has " +
                               std::to_string(TopInnerObj.size()));
        } else {
            // Set only when all four items are listed; with a shorter list nothing moves and the
            // next pass tries again. An empty entry among the four is passed over.
            tabletSpread_ = true;
            for (std::size_t i = 0; i < 4; ++i) {
                if (engine::Object* item = TopInnerObj[i].Get()) {
                    // The first item goes left, the other three go right.
                    const float dx = i == 0 ? -kTabletSpread : kTabletSpread;
                    const engine::Vec3 p = item->Position();
                    item->SetPosition({p.x + dx, p.y, p.z});
                }
            }
        }
    }

    for (const auto& bottom : BotObj) {
        if (bottom) {
            const engine::Vec3 p = bottom->Position();
            // At a height of 4.8 without margin the bar sits at 1.1 - 4.8 = -3.7; at 6.93 with the
            // margin it sits at -5.33.
            bottom->SetPosition(
                {p.x, kBottomRoom - scrnHeight + static_cast<float>(addBot) / 100.0f, p.z});
        }
    }

    // Recorded after the bars have moved and before CharaEdit, which places the title figure from
    // BtnCharaPosi. An empty handle leaves the earlier value.
    if (BtnCharaDef) {
        BtnCharaPosi = BtnCharaDef->Position();
    }
    if (Background) {
        BackgroundPosi = Background->Position();
    }
    if (GmStage) {
        GmStagePosi = GmStage->Position();
    }
    // Set before the dressing and the hook, so that a webViewInit subscriber already finds
    // LayoutDone true.
    layoutDone_ = true;

    CharaEdit();

    webViewInit.Call();
}

const std::vector<engine::Handle<engine::Object>>* UiMng::PartsOf(int body) const {
    switch (body) {
        case 0:
            return &CharaParts0;
        case 1:
            return &CharaParts1;
        case 2:
            return &CharaParts2;
        case 3:
            return &CharaParts3;
        case 4:
            return &CharaParts4;
        case 5:
            return &CharaParts5;
        default:
            return nullptr;
    }
}

void UiMng::CharaEdit() {
    const CharaLook look = CharaLook::Stored();
    for (std::size_t i = 0; i < Charas.size(); ++i) {
        DressFigure(i, look);
    }
    FitTitleFigure(look);
}

void UiMng::DressFigure(std::size_t index, const CharaLook& look) {
    if (index >= Charas.size() || !Charas[index]) {
        return;
    }
    engine::Object* figure = Charas[index].Get();
    if (Internals.size() < Charas.size()) {
        Internals.resize(Charas.size());
    }

    // Checked once and used for the picture, the eye template and the parts table alike, so that a
    // bad number falls back to body 0 as a whole and not to a mixture.
    const int body = Checked(look.body, CharaBodySp.size(), "body");
    engine::Sprite* bodySprite = index < CharaBody.size() ? CharaBody[index].Get() : nullptr;
    if (bodySprite != nullptr && !CharaBodySp.empty()) {
        bodySprite->image = CharaBodySp[static_cast<std::size_t>(body)];
        bodySprite->color = CheckedColor(Colors, look.colorBody, "body colour");
    }

    // One holder per figure: the old one goes (at the end of the frame, so
    // it is also taken off the figure now to keep the figure's children to
    // what it wears).
    if (engine::Object* old = Internals[index].Get()) {
        old->SetParent(nullptr, true);
        old->SetActive(false);
        engine::Destroy(old);
    }
    // Cleared before the template test, so that the early return leaves an empty entry and not a
    // handle to the destroyed holder.
    Internals[index].Reset();
    if (!CharaInternal) {
        engine::LogWarning("Failed: no character holder template to dress " + figure->Name());
        return;
    }
    engine::Object* holder = engine::Instantiate(*CharaInternal.Get(), nullptr);
    holder->SetActive(true);
    Internals[index] = holder;

    // A figure without a body sprite still gets eyes and a part; they are then ordered against a
    // default sprite.
    engine::Sprite fallbackBody;
    const engine::Sprite& order = bodySprite != nullptr ? *bodySprite : fallbackBody;

    // The template follows the body and the picture follows the eye selection: body 2 with eye 7
    // clones CharaEye[2] and shows CharaEyeSp[7].
    const engine::Object* eyeTemplate = static_cast<std::size_t>(body) < CharaEye.size()
                                            ? CharaEye[static_cast<std::size_t>(body)].Get()
                                            : nullptr;
    if (eyeTemplate != nullptr) {
        engine::Object* eyes = engine::Instantiate(*eyeTemplate, holder);
        if (auto* sprite = eyes->GetComponent<engine::Sprite>(); sprite && !CharaEyeSp.empty()) {
            sprite->image =
                CharaEyeSp[static_cast<std::size_t>(Checked(look.eye, CharaEyeSp.size(), "eye"))];
        }
        Tint(eyes, CheckedColor(Colors, look.colorEye, "eye colour"));
        PlaceInDrawingOrder(eyes, order, kEyeOrder);
    }

    const std::vector<engine::Handle<engine::Object>>* parts = PartsOf(body);
    if (parts != nullptr && !parts->empty()) {
        const int p = Checked(look.parts, parts->size(), "part");
        if (const engine::Object* partTemplate = (*parts)[static_cast<std::size_t>(p)].Get()) {
            engine::Object* part = engine::Instantiate(*partTemplate, holder);
            const engine::Color tint = CheckedColor(Colors, look.colorParts, "part colour");
            Tint(part, tint);
            PlaceInDrawingOrder(part, order, kPartOrder);
            if (engine::Object* first = part->Child(0)) {
                Tint(first, tint);
                PlaceInDrawingOrder(first, order, kPartBackOrder);
            }
        }
    }

    // Placed and scaled while the holder has no parent, when local and world scale are the same,
    // and attached only afterwards. The panel figure takes its scale from ModalOb, which must
    // therefore be scaled before this runs.
    holder->SetPosition(figure->Position());
    holder->SetLocalScale(index == kPanelFigure && ModalOb ? ModalOb->LocalScale()
                                                           : figure->LocalScale());
    holder->SetParent(figure, true);
}

// Bodies 0 to 4 share one set of lists and body 5 has its own: part 9 gives 0.75 on body 0 but
// 0.65 on body 5. Part 0 and numbers outside the table are in no list, so both get the largest
// scale of their body.
float UiMng::TitleFigureScale(int body, int parts) {
    auto in = [parts](std::initializer_list<int> list) {
        return std::find(list.begin(), list.end(), parts) != list.end();
    };
    if (body == 5) {
        if (in({6, 7, 9, 10, 11, 12})) {
            return 0.65f;
        }
        if (in({2, 5, 8, 13, 15})) {
            return 0.6f;
        }
        return 0.7f;
    }
    if (in({2, 3, 4, 6, 10, 11, 12, 14})) {
        return 0.7f;
    }
    if (in({5, 7, 8, 13, 15})) {
        return 0.65f;
    }
    return 0.75f;
}

// Offsets are taken from the home position, so repeated calls do not add up. Bodies 1 to 3 keep
// the figure's current z, while the default case takes the home z too.
engine::Vec3 UiMng::TitleFigurePosition(int body, engine::Vec3 home, engine::Vec3 current) {
    switch (body) {
        case 5:
            return current;
        case 3:
            return {home.x, home.y + 0.04f, current.z};
        case 2:
            return {home.x, home.y + 0.02f, current.z};
        case 1:
            return {home.x + 0.02f, home.y + 0.02f, current.z};
        default:
            return home;
    }
}

// Uses BtnCharaPosi, which UIControl records. The holder is a child of the figure by now and
// follows its new scale and position.
void UiMng::FitTitleFigure(const CharaLook& look) {
    if (Charas.empty() || !Charas[kTitleFigure]) {
        return;
    }
    engine::Object* figure = Charas[kTitleFigure].Get();
    const float scale = TitleFigureScale(look.body, look.parts);
    figure->SetLocalScale({scale, scale});
    figure->SetPosition(TitleFigurePosition(look.body, BtnCharaPosi, figure->Position()));
}
