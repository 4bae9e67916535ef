// The layout manager on the headless host: start-up sizing on phones of
// several shapes, the layout pass with its margins, bars, tablet header and
// recorded positions, the launcher hook, and the dressing of the figures.
#include "frontend/UiMng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/stored_keys.h"
#include "frontend/CharaWardrobe.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/headless/headless_host.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"

namespace {

using engine::Object;
using engine::Settings;
using engine::Vec3;

namespace fs = std::filesystem;

void SetKey(std::string_view key, int value) {
    Settings::SetInt(std::string(key), value);
}

class UiMngTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarnhill_uimng_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_TRUE(Settings::Open(dir_ / "settings.db"));
        engine::Device::ResetOverrides();
        UiMng::safeArea = false;
        UiMng::addTop = 0;
        UiMng::addBot = 0;
        UiMng::startLauncher.Clear();
        UiMng::webViewInit.Clear();
    }
    void TearDown() override {
        host_.reset();
        UiMng::startLauncher.Clear();
        UiMng::webViewInit.Clear();
        Settings::Close();
        engine::Device::ResetOverrides();
        fs::remove_all(dir_);
    }

    void StartHost(int w, int h) {
        engine::HeadlessHost::Options options;
        options.screenWidth = w;
        options.screenHeight = h;
        options.audio = false;
        options.http = false;
        host_ = std::make_unique<engine::HeadlessHost>(options);
    }

    // The scene the layout pass works on: a bar at each edge, four header
    // items, a UI layer, the background and stage, the title button's home,
    // and the figures (the title button's, the panel's and a climber).
    UiMng* Build() {
        Object* object = Object::Create("UiMng");
        object->SetActive(false);
        UiMng* ui = object->AddComponent<UiMng>();
        CharaWardrobe::BuildTables(*ui);

        top_ = Object::Create("TopBar");
        top_->SetPosition({0.5f, 1.0f, -2.0f});
        bottom_ = Object::Create("BottomBar");
        bottom_->SetPosition({-0.5f, -1.0f, -3.0f});
        ui->TopObj = {top_};
        ui->BotObj = {bottom_};
        for (int i = 0; i < 4; ++i) {
            header_[i] = Object::Create("Header" + std::to_string(i));
            header_[i]->SetPosition({static_cast<float>(i) - 1.5f, 2.0f, 0.0f});
            ui->TopInnerObj.push_back(header_[i]);
        }
        Object* canvasObject = Object::Create("Canvas");
        canvas_ = canvasObject->AddComponent<engine::Canvas>();
        canvas_->referenceResolution = {100.0f, 100.0f};
        ui->cnvs = {canvas_};
        Object* background = Object::Create("Background");
        background->SetPosition({0.0f, 0.3f, 10.0f});
        ui->Background = background;
        Object* stage = Object::Create("GmStage");
        stage->SetPosition({-0.5f, -2.0f, 1.0f});
        ui->GmStage = stage;
        Object* home = Object::Create("BtnCharaDef");
        home->SetPosition({1.0f, -3.0f, -1.0f});
        ui->BtnCharaDef = home;
        Object* modal = Object::Create("ModalOb");
        modal->SetLocalScale({2.0f, 2.0f});
        ui->ModalOb = modal;

        CharaWardrobe::BuildFigureAt(*ui, UiMng::kTitleFigure, "BtnChara", nullptr,
                                     {1.0f, -3.0f, -1.0f});
        CharaWardrobe::BuildFigureAt(*ui, UiMng::kPanelFigure, "ModalChara", nullptr,
                                     {0, 0, -1.0f});
        climber_ = CharaWardrobe::BuildFigure(*ui, "Chara", nullptr, {0.0f, -1.0f, -1.0f});

        object->SetActive(true);
        return ui;
    }

    fs::path dir_;
    std::unique_ptr<engine::HeadlessHost> host_;
    Object* top_ = nullptr;
    Object* bottom_ = nullptr;
    Object* header_[4] = {};
    Object* climber_ = nullptr;
    engine::Canvas* canvas_ = nullptr;
};

struct ScreenCase {
    int w, h;
    float scrnHeight;
    float cameraHalfHeight;
    bool safeArea;
    float topY, bottomY;
};

TEST_F(UiMngTest, ScreensOfEveryShapeGetTheirExtentsMarginsAndBars) {
    const ScreenCase cases[] = {
        // Exactly 2:1 is not tall: no margins.
        {1080, 2160, 6.4f, 6.4f, false, 6.4f, -5.3f},
        {1080, 2340, 6.9333f, 6.935f, true, 6.4333f, -5.3333f},
        {1080, 1920, 5.6889f, 5.69f, false, 5.6889f, -4.5889f},
        {640, 960, 4.8f, 4.8f, false, 4.8f, -3.7f},
        // A landscape window: the short side is the design width.
        {960, 640, 3.2f, 2.135f, false, 3.2f, -2.1f},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SetUp();
        StartHost(c.w, c.h);
        UiMng* ui = Build();
        EXPECT_EQ(UiMng::mng.Get(), ui);
        EXPECT_NEAR(UiMng::scrnHeight, c.scrnHeight, 1e-3);
        EXPECT_NEAR(engine::Camera::Main()->orthographicSize, c.cameraHalfHeight, 1e-3);
        if (c.h > c.w) {
            EXPECT_NEAR(UiMng::scrnWidth, 3.2f, 1e-4);
        }
        EXPECT_FALSE(ui->LayoutDone()) << "the layout pass waits for the first frame";
        host_->Step(1);
        EXPECT_TRUE(ui->LayoutDone());
        EXPECT_EQ(UiMng::safeArea, c.safeArea);
        EXPECT_EQ(UiMng::addTop, c.safeArea ? 50 : 0);
        EXPECT_EQ(UiMng::addBot, c.safeArea ? 50 : 0);
        EXPECT_NEAR(top_->Position().y, c.topY, 1e-3);
        EXPECT_NEAR(bottom_->Position().y, c.bottomY, 1e-3);
        // The bars keep their x and depth.
        EXPECT_FLOAT_EQ(top_->Position().x, 0.5f);
        EXPECT_FLOAT_EQ(top_->Position().z, -2.0f);
        EXPECT_FLOAT_EQ(bottom_->Position().x, -0.5f);
        EXPECT_FLOAT_EQ(bottom_->Position().z, -3.0f);
        TearDown();
    }
}

TEST_F(UiMngTest, StartUpSizingFollowsTheRoundingRule) {
    EXPECT_EQ(UiMng::VirtualScreenHeight(1080, 1920), 1138);
    EXPECT_FLOAT_EQ(UiMng::CameraHalfHeight(1080, 1920, 100.0f), 5.69f);
    // 640 / 1280 * 1281 = 640.5: halves go to the even neighbour.
    EXPECT_EQ(UiMng::VirtualScreenHeight(1280, 1281), 640);
    EXPECT_EQ(UiMng::VirtualScreenHeight(1280, 1283), 642);
}

TEST_F(UiMngTest, LayoutPassRecordsPositionsScalesLayersAndDressesOnce) {
    StartHost(1080, 1920);
    int webViews = 0;
    UiMng::webViewInit.Add([&webViews] { ++webViews; });
    Build();
    host_->Step(3);
    EXPECT_EQ(UiMng::BackgroundPosi, Vec3(0.0f, 0.3f, 10.0f));
    EXPECT_EQ(UiMng::GmStagePosi, Vec3(-0.5f, -2.0f, 1.0f));
    EXPECT_EQ(canvas_->referenceResolution.x, 640.0f);
    EXPECT_EQ(canvas_->referenceResolution.y, 960.0f);
    EXPECT_EQ(webViews, 1) << "without a launcher the pass runs exactly once";
    EXPECT_EQ(UiMng::colors.size(), 16u);
    EXPECT_EQ(UiMng::ballColors.size(), 2u);
    EXPECT_EQ(UiMng::cmnNums.size(), 10u);
    EXPECT_EQ(UiMng::cmnNums[7].texture, "art/ui/num_7");
}

TEST_F(UiMngTest, AnInstalledLauncherStartsInsteadOfThePass) {
    StartHost(1080, 1920);
    Object* marlo = Object::Create("Marlo");
    Object* started = nullptr;
    UiMng::startLauncher.Add([&started](Object* marloObject) { started = marloObject; });
    int webViews = 0;
    UiMng::webViewInit.Add([&webViews] { ++webViews; });
    Object* object = Object::Create("UiMng");
    object->SetActive(false);
    UiMng* ui = object->AddComponent<UiMng>();
    CharaWardrobe::BuildTables(*ui);
    ui->MarloObject = marlo;
    object->SetActive(true);
    EXPECT_EQ(started, marlo);
    host_->Step(3);
    EXPECT_FALSE(ui->LayoutDone()) << "the launcher runs the pass when its request has ended";
    ui->UIControl();
    EXPECT_TRUE(ui->LayoutDone());
    EXPECT_EQ(webViews, 1);
}

TEST_F(UiMngTest, TabletsSpreadTheHeaderOnceOtherModelsNever) {
    struct Case {
        const char* model;
        float dx0, dx1;
    };
    const Case cases[] = {{"iPad8,1", -0.64f, 0.64f}, {"iPhone12,1", 0, 0}, {"Pixel Tablet", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SetUp();
        ASSERT_TRUE(engine::Device::ApplyOverride("model", c.model));
        StartHost(1536, 2048);
        UiMng* ui = Build();
        host_->Step(1);
        EXPECT_NEAR(header_[0]->Position().x, -1.5f + c.dx0, 1e-5);
        for (int i = 1; i < 4; ++i) {
            EXPECT_NEAR(header_[i]->Position().x, static_cast<float>(i) - 1.5f + c.dx1, 1e-5);
        }
        // A second pass after a launcher retry leaves everything where it is.
        const float topY = top_->Position().y;
        ui->UIControl();
        EXPECT_NEAR(header_[0]->Position().x, -1.5f + c.dx0, 1e-5);
        EXPECT_NEAR(header_[3]->Position().x, 1.5f + c.dx1, 1e-5);
        EXPECT_FLOAT_EQ(top_->Position().y, topY);
        TearDown();
    }
}

TEST_F(UiMngTest, TitleFigureScaleAndPositionTables) {
    struct Case {
        int body, parts;
        float scale;
    };
    const Case scales[] = {
        {5, 6, 0.65f}, {5, 9, 0.65f},  {5, 12, 0.65f}, {5, 2, 0.6f},  {5, 15, 0.6f},
        {5, 0, 0.7f},  {5, 14, 0.7f},  {5, 16, 0.7f},  {0, 2, 0.7f},  {4, 14, 0.7f},
        {3, 5, 0.65f}, {1, 15, 0.65f}, {0, 0, 0.75f},  {2, 9, 0.75f}, {4, 16, 0.75f},
    };
    for (const Case& c : scales) {
        EXPECT_FLOAT_EQ(UiMng::TitleFigureScale(c.body, c.parts), c.scale)
            << "body " << c.body << " parts " << c.parts;
    }
    const Vec3 home{1.0f, 2.0f, 3.0f};
    const Vec3 now{7.0f, 8.0f, 9.0f};
    EXPECT_EQ(UiMng::TitleFigurePosition(5, home, now), now);
    EXPECT_EQ(UiMng::TitleFigurePosition(3, home, now), Vec3(1.0f, 2.04f, 9.0f));
    EXPECT_EQ(UiMng::TitleFigurePosition(2, home, now), Vec3(1.0f, 2.02f, 9.0f));
    EXPECT_EQ(UiMng::TitleFigurePosition(1, home, now), Vec3(1.02f, 2.02f, 9.0f));
    EXPECT_EQ(UiMng::TitleFigurePosition(0, home, now), home);
    EXPECT_EQ(UiMng::TitleFigurePosition(4, home, now), home);
}

TEST_F(UiMngTest, TitleFigureIsFittedFromTheStoredChoice) {
    StartHost(1080, 1920);
    UiMng* ui = Build();
    host_->Step(1);
    Object* button = ui->Charas[UiMng::kTitleFigure].Get();

    SetKey(Key::setCharaBody, 3);
    SetKey(Key::setCharaParts, 0);
    ui->CharaEdit();
    EXPECT_FLOAT_EQ(button->LocalScale().x, 0.75f);
    EXPECT_FLOAT_EQ(button->LocalScale().y, 0.75f);
    EXPECT_NEAR(button->Position().x, 1.0f, 1e-5);
    EXPECT_NEAR(button->Position().y, -2.96f, 1e-5);

    // Body 5 leaves the figure where it was.
    SetKey(Key::setCharaBody, 5);
    SetKey(Key::setCharaParts, 9);
    ui->CharaEdit();
    EXPECT_FLOAT_EQ(button->LocalScale().x, 0.65f);
    EXPECT_NEAR(button->Position().y, -2.96f, 1e-5);
    // The other figures are not fitted.
    EXPECT_FLOAT_EQ(climber_->LocalScale().x, 1.0f);
}

TEST_F(UiMngTest, TwoDressingsLeaveOneHolderPerFigure) {
    StartHost(1080, 1920);
    UiMng* ui = Build();
    host_->Step(1);
    ui->CharaEdit();
    ui->CharaEdit();
    host_->Step(1);
    ASSERT_EQ(ui->Internals.size(), ui->Charas.size());
    for (std::size_t i = 0; i < ui->Charas.size(); ++i) {
        SCOPED_TRACE(i);
        Object* figure = ui->Charas[i].Get();
        ASSERT_NE(figure, nullptr);
        ASSERT_EQ(figure->ChildCount(), 1u);
        EXPECT_EQ(figure->Child(0), ui->Internals[i].Get());
        EXPECT_EQ(figure->Child(0)->Name(), "CharaInternal");
    }
    int holders = 0;
    for (std::size_t r = 0; r < host_->GetScene().RootCount(); ++r) {
        std::vector<engine::Object*> stack{host_->GetScene().Root(r)};
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            if (o->Name() == "CharaInternal" && o->Parent() != nullptr &&
                o->Parent()->Name() != CharaWardrobe::kTemplateRoot) {
                ++holders;
            }
            for (std::size_t c = 0; c < o->ChildCount(); ++c) {
                stack.push_back(o->Child(c));
            }
        }
    }
    EXPECT_EQ(holders, 3);
}

TEST_F(UiMngTest, DressingTintsBodyEyesPartAndThePartsBackLayer) {
    StartHost(1080, 1920);
    UiMng* ui = Build();
    host_->Step(1);
    struct Case {
        int body, eye, parts;
    };
    // Part 7 has a back layer, part 4 has none.
    for (const Case& c : {Case{2, 13, 7}, Case{4, 0, 4}, Case{5, 19, 12}}) {
        SCOPED_TRACE("body " + std::to_string(c.body) + " part " + std::to_string(c.parts));
        SetKey(Key::setCharaBody, c.body);
        SetKey(Key::setCharaEye, c.eye);
        SetKey(Key::setCharaParts, c.parts);
        SetKey(Key::setColorBody, 3);
        SetKey(Key::setColorEye, 8);
        SetKey(Key::setColorParts, 11);
        ui->CharaEdit();

        const std::size_t climber = UiMng::kFirstOtherFigure;
        engine::Sprite* body = ui->CharaBody[climber].Get();
        EXPECT_EQ(body->image.texture, CharaWardrobe::BodyTexture(c.body));
        EXPECT_EQ(body->color, ui->Colors[3]);

        Object* holder = ui->Internals[climber].Get();
        ASSERT_EQ(holder->ChildCount(), 2u);
        Object* eyes = holder->Child(0);
        EXPECT_EQ(eyes->GetComponent<engine::Sprite>()->image.texture,
                  CharaWardrobe::EyeTexture(c.eye));
        EXPECT_EQ(eyes->GetComponent<engine::Sprite>()->color, ui->Colors[8]);
        EXPECT_EQ(eyes->LocalPosition(), ui->CharaEye[c.body]->LocalPosition());
        EXPECT_GT(eyes->GetComponent<engine::Sprite>()->order, body->order);

        Object* part = holder->Child(1);
        const auto& templates = *ui->PartsOf(c.body);
        EXPECT_EQ(part->LocalPosition(), templates[c.parts]->LocalPosition());
        EXPECT_EQ(part->GetComponent<engine::Sprite>()->image.texture,
                  CharaWardrobe::PartTexture(c.parts));
        EXPECT_EQ(part->GetComponent<engine::Sprite>()->color, ui->Colors[11]);
        if (CharaWardrobe::HasBackLayer(c.parts)) {
            ASSERT_EQ(part->ChildCount(), 1u);
            engine::Sprite* back = part->Child(0)->GetComponent<engine::Sprite>();
            EXPECT_EQ(back->image.texture, CharaWardrobe::PartTexture(c.parts, true));
            EXPECT_EQ(back->color, ui->Colors[11]);
            EXPECT_LT(back->order, body->order) << "the back layer is drawn behind the body";
        } else {
            EXPECT_EQ(part->ChildCount(), 0u);
        }
    }
}

TEST_F(UiMngTest, HolderFollowsTheFigureAndThePanelFigureTakesTheModalScale) {
    StartHost(1080, 1920);
    UiMng* ui = Build();
    climber_->SetLocalScale({-1.0f, 1.0f});  // mirrored, as after a turn
    host_->Step(1);
    Object* holder = ui->Internals[UiMng::kFirstOtherFigure].Get();
    EXPECT_EQ(holder->Parent(), climber_);
    EXPECT_EQ(holder->LocalPosition(), Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(holder->LocalScale().x, 1.0f, 1e-5);
    // The panel figure's holder was scaled like the modal object, then attached.
    Object* panelHolder = ui->Internals[UiMng::kPanelFigure].Get();
    EXPECT_NEAR(panelHolder->LossyScale().x, 2.0f, 1e-5);
}

TEST_F(UiMngTest, SelectionsOutsideTheTablesFallBackToTheFirstItem) {
    StartHost(1080, 1920);
    UiMng* ui = Build();
    host_->Step(1);
    SetKey(Key::setCharaBody, 6);
    SetKey(Key::setCharaEye, -1);
    SetKey(Key::setCharaParts, 99);
    SetKey(Key::setColorBody, 16);
    engine::LogCapture log;
    ui->CharaEdit();
    const std::size_t climber = UiMng::kFirstOtherFigure;
    EXPECT_EQ(ui->CharaBody[climber]->image.texture, CharaWardrobe::BodyTexture(0));
    EXPECT_EQ(ui->CharaBody[climber]->color, ui->Colors[0]);
    Object* holder = ui->Internals[climber].Get();
    ASSERT_EQ(holder->ChildCount(), 2u);
    EXPECT_EQ(holder->Child(0)->GetComponent<engine::Sprite>()->image.texture,
              CharaWardrobe::EyeTexture(0));
    EXPECT_EQ(holder->Child(1)->GetComponent<engine::Sprite>()->image.texture,
              CharaWardrobe::PartTexture(0));
    EXPECT_TRUE(log.Contains("Failed: body 6 is not in the table of 6"));
    EXPECT_TRUE(log.Contains("Failed: part 99"));
}

TEST_F(UiMngTest, TablesHoldEveryBodyEyePartAndColour) {
    StartHost(1080, 1920);
    UiMng* ui = Build();
    EXPECT_EQ(ui->CharaBodySp.size(), 6u);
    EXPECT_EQ(ui->CharaEye.size(), 6u);
    EXPECT_EQ(ui->CharaEyeSp.size(), 20u);
    for (int b = 0; b < 6; ++b) {
        ASSERT_NE(ui->PartsOf(b), nullptr);
        EXPECT_EQ(ui->PartsOf(b)->size(), 16u);
    }
    EXPECT_EQ(ui->CharaPartsX.size(), 16u);
    EXPECT_GE(ui->Colors.size(), 12u);
    EXPECT_EQ(ui->BallColors.size(), 2u);
    EXPECT_NE(ui->BallColors[0], ui->BallColors[1]);
    // Every picture the tables name is in the art folder.
    const fs::path art = fs::path(std::getenv("TARNHILL_SOURCE_DIR")) / "assets";
    auto exists = [&art](const std::string& name) { return fs::exists(art / (name + ".svg")); };
    for (const auto& image : ui->CharaBodySp) {
        EXPECT_TRUE(exists(image.texture)) << image.texture;
    }
    for (const auto& image : ui->CharaEyeSp) {
        EXPECT_TRUE(exists(image.texture)) << image.texture;
    }
    for (const auto& image : ui->CmnNums) {
        EXPECT_TRUE(exists(image.texture)) << image.texture;
    }
    for (const auto& part : ui->CharaPartsX) {
        EXPECT_TRUE(exists(part->GetComponent<engine::Sprite>()->image.texture));
        if (part->ChildCount() > 0) {
            EXPECT_TRUE(exists(part->Child(0)->GetComponent<engine::Sprite>()->image.texture));
        }
    }
}

}  // namespace
