// The dressing panel on the headless host: choosing items and colours by
// pressing their buttons, what a locked or worn item does, the palette
// unlock for stones, the busy flag and the treasure entry.
#include <gtest/gtest.h>

#include "frontend/ModalMenu.h"
#include "frontend/TreasureMng.h"
#include "frontend/panel_scene.h"

namespace {

using panel_test::PanelScene;

class DressingPanel : public PanelScene {
  protected:
    // The eye sprite the panel's figure wears now.
    engine::Sprite* FigureEye() {
        UiMng* ui = UiMng::mng.Get();
        engine::Object* holder = ui->Internals[UiMng::kPanelFigure].Get();
        return holder != nullptr && holder->Child(0) != nullptr
                   ? holder->Child(0)->GetComponent<engine::Sprite>()
                   : nullptr;
    }
    engine::Sprite* FigureBody() { return UiMng::mng->CharaBody[UiMng::kPanelFigure].Get(); }
};

TEST_F(DressingPanel, WornItemsCannotBeTappedLockedOnesShowTheirLock) {
    // Bodies 0 and 2 unlocked, 0 worn.
    SetKey(Key::setCharaBodyOpen, std::string("true,false,true,false,false,false"));
    Build();
    Open(0);

    engine::Object* body0 = Find("Body0");
    engine::Object* body2 = Find("Body2");
    engine::Object* body3 = Find("Body3");
    ASSERT_NE(body0, nullptr);
    EXPECT_FALSE(TouchEnabled(body0));
    EXPECT_FLOAT_EQ(Grey(body0), 1.0f);
    EXPECT_TRUE(TouchEnabled(body2));
    EXPECT_FLOAT_EQ(Grey(body2), 0.6f);
    EXPECT_FALSE(TouchEnabled(body3));
    EXPECT_FALSE(SpriteShown(body3));
    EXPECT_TRUE(SpriteShown(body3->Find("Lock")));
    EXPECT_FALSE(SpriteShown(body2->Find("Lock")));

    Press("Body0");
    Press("Body3");
    EXPECT_EQ(IntKey(Key::setCharaBody), 0);

    Press("Body2");
    EXPECT_EQ(IntKey(Key::setCharaBody), 2);
    EXPECT_FALSE(TouchEnabled(body2));
    EXPECT_FLOAT_EQ(Grey(body2), 1.0f);
    EXPECT_TRUE(TouchEnabled(body0));
    EXPECT_FLOAT_EQ(Grey(body0), 0.6f);
    EXPECT_EQ(ModalMng::bodyBtn.Get(), body2);
    EXPECT_EQ(FigureBody()->image, UiMng::mng->CharaBodySp[2]);

    // The worn body is now the one that cannot be tapped.
    Press("Body2");
    Press("Body0");
    EXPECT_EQ(IntKey(Key::setCharaBody), 0);
}

TEST_F(DressingPanel, AColourAppliesToTheOpenTabOnly) {
    SetKey(Key::setColorPalleteOpen, std::string("True"));
    Build();
    Open(0);
    EXPECT_EQ(Modal().UnlockBtn->ActiveSelf(), false);

    Press("SlctBtn1");
    EXPECT_EQ(ModalMng::slctNo, 1);
    EXPECT_NE(Find("Eye0"), nullptr);
    EXPECT_EQ(Find("Body0"), nullptr);
    EXPECT_TRUE(SpriteShown(Find("SlctBtn1")));
    EXPECT_FALSE(TouchEnabled(Find("SlctBtn1")));
    EXPECT_TRUE(TouchEnabled(Find("SlctBtn0")));

    Press("ColorBtn3");
    EXPECT_EQ(IntKey(Key::setColorEye), 3);
    EXPECT_EQ(IntKey(Key::setColorBody), 0);
    EXPECT_EQ(IntKey(Key::setColorParts), 0);
    EXPECT_TRUE(SpriteShown(Find("ColorBtn3")));
    EXPECT_FALSE(TouchEnabled(Find("ColorBtn3")));
    EXPECT_FALSE(SpriteShown(Find("ColorBtn0")));
    EXPECT_TRUE(TouchEnabled(Find("ColorBtn0")));
    // Every figure is dressed again: the panel's eyes take the colour.
    ASSERT_NE(FigureEye(), nullptr);
    EXPECT_EQ(FigureEye()->color, UiMng::colors[3]);
    EXPECT_EQ(FigureBody()->color, UiMng::colors[0]);

    // Back on the bodies tab the mark shows the body's colour.
    Press("SlctBtn0");
    EXPECT_TRUE(SpriteShown(Find("ColorBtn0")));
    EXPECT_FALSE(SpriteShown(Find("ColorBtn3")));
}

TEST_F(DressingPanel, PaletteUnlockNeedsTwoHundredStonesAndGoesForGood) {
    SetKey(Key::recStoneCnt, 199);
    Build();
    Open(0);

    engine::Object* unlock = Find("ColorUnlockBtn");
    ASSERT_NE(unlock, nullptr);
    EXPECT_NE(Find("ColorUnlockCover"), nullptr);
    // The cover takes the press; the colours under the button get none.
    Press("ColorUnlockBtn");
    Press("ColorBtn5");
    EXPECT_EQ(IntKey(Key::recStoneCnt), 199);
    EXPECT_EQ(StringKey(Key::setColorPalleteOpen), "False");
    EXPECT_EQ(IntKey(Key::setColorBody), 0);
    EXPECT_TRUE(unlock->ActiveInHierarchy());

    SetKey(Key::recStoneCnt, 200);
    Open(0);
    EXPECT_EQ(Find("ColorUnlockCover"), nullptr);
    Press("ColorUnlockBtn");
    EXPECT_EQ(IntKey(Key::recStoneCnt), 0);
    EXPECT_EQ(StringKey(Key::setColorPalleteOpen), "True");
    EXPECT_TRUE(DataMng::palleteOpen);
    EXPECT_FALSE(unlock->ActiveSelf());
    // The stone counter shows the new count: a single 0 in the ones place.
    EXPECT_EQ(DataMng::stoneDigs[0]->image, UiMng::cmnNums[0]);

    // Reopened, the palette stays open and its colours answer.
    Open(3);
    Open(0);
    EXPECT_FALSE(unlock->ActiveSelf());
    Press("ColorBtn5");
    EXPECT_EQ(IntKey(Key::setColorBody), 5);
}

TEST_F(DressingPanel, APressDraggedOffAndReleasedElsewhereChoosesNothing) {
    SetKey(Key::setCharaBodyOpen, std::string("true,true,false,false,false,false"));
    Build();
    Open(0);
    engine::Object* body1 = Find("Body1");
    engine::Object* tab2 = Find("SlctBtn2");
    const engine::Vec3 at = body1->Position();
    const engine::Vec2 off{at.x, at.y - 3.0f};  // over the palette unlock's cover

    host_->PressAtWorld({at.x, at.y});
    host_->Step();
    EXPECT_FLOAT_EQ(Grey(body1), 1.0f);
    host_->MoveToWorld(off);
    host_->Step();
    EXPECT_FLOAT_EQ(Grey(body1), 0.6f);
    host_->MoveToWorld({at.x, at.y});
    host_->Step();
    EXPECT_FLOAT_EQ(Grey(body1), 1.0f);
    host_->MoveToWorld(off);
    host_->ReleaseAtWorld(off);
    host_->Step();
    EXPECT_FLOAT_EQ(Grey(body1), 0.6f);
    EXPECT_EQ(IntKey(Key::setCharaBody), 0);

    // A tab shows its pressed look while held over it.
    const engine::Vec3 tabAt = tab2->Position();
    host_->PressAtWorld({tabAt.x, tabAt.y});
    host_->Step();
    EXPECT_TRUE(SpriteShown(tab2));
    host_->MoveToWorld(off);
    host_->Step();
    EXPECT_FALSE(SpriteShown(tab2));
    host_->ReleaseAtWorld(off);
    host_->Step();
    EXPECT_EQ(ModalMng::slctNo, 0);

    // The button answers again after the abandoned press.
    Press("Body1");
    EXPECT_EQ(IntKey(Key::setCharaBody), 1);
}

TEST_F(DressingPanel, NothingAnswersWhileBusy) {
    SetKey(Key::setCharaBodyOpen, std::string("true,true,false,false,false,false"));
    Build();
    Open(0);
    CmnMng::processFlag = true;
    Press("Body1");
    Press("SlctBtn2");
    EXPECT_EQ(IntKey(Key::setCharaBody), 0);
    EXPECT_EQ(ModalMng::slctNo, 0);
    EXPECT_FLOAT_EQ(Grey(Find("Body1")), 0.6f);

    CmnMng::processFlag = false;
    Press("Body1");
    EXPECT_EQ(IntKey(Key::setCharaBody), 1);
}

TEST_F(DressingPanel, PartsAndEyesShowTheirPicturesOrTheirLock) {
    SetKey(Key::setCharaEyeOpen, std::string("true,false,true"));
    SetKey(Key::setCharaPartsOpen, std::string("true,true"));
    Build();
    Open(0);
    Press("SlctBtn1");
    EXPECT_TRUE(SpriteShown(Find("Eye2")->Find("Look")));
    EXPECT_FALSE(SpriteShown(Find("Eye2")->Find("Lock")));
    EXPECT_FALSE(SpriteShown(Find("Eye1")->Find("Look")));
    EXPECT_TRUE(SpriteShown(Find("Eye1")->Find("Lock")));
    Press("Eye2");
    EXPECT_EQ(IntKey(Key::setCharaEye), 2);
    EXPECT_EQ(FigureEye()->image, UiMng::mng->CharaEyeSp[2]);

    Press("SlctBtn2");
    EXPECT_TRUE(Find("Parts1")->Find("Look")->ActiveSelf());
    EXPECT_FALSE(Find("Parts5")->Find("Look")->ActiveSelf());
    EXPECT_TRUE(SpriteShown(Find("Parts5")->Find("Lock")));
    Press("Parts1");
    EXPECT_EQ(IntKey(Key::setCharaParts), 1);
    EXPECT_EQ(ModalMng::partsBtn.Get(), Find("Parts1"));
}

TEST_F(DressingPanel, FigureDressedWhileTheFrameIsSmallKeepsItsProportions) {
    Build();
    // The title shrinks the frame while it is closed; a choice loaded from a
    // transfer re-dresses every figure then.
    frame_->SetLocalScale({0.486f, 0.486f});
    UiMng::mng->CharaEdit();
    frame_->SetLocalScale({1.0f, 1.0f});
    Open(0);
    engine::Object* holder = UiMng::mng->Internals[UiMng::kPanelFigure].Get();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->Parent(), Modal().PanelFigure.Get());
    EXPECT_FLOAT_EQ(holder->LocalScale().x, 1.0f);
    EXPECT_FLOAT_EQ(holder->LocalScale().y, 1.0f);
}

TEST_F(DressingPanel, TreasureEntryOpensAPanelFromItsTemplate) {
    Build();
    Open(0);
    ASSERT_NE(Modal().TreasureBtn.Get(), nullptr);
    auto* menu = Modal().TreasureBtn->GetComponent<ModalMenu>();

    // Without a template the entry says so and leaves the panel usable.
    menu->InstObj[0] = nullptr;
    Press("TreasureBtn");
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_TRUE(Modal().TreasureBtn->ActiveSelf());

    engine::Object* treasureTemplate = engine::Object::Create("TreasureModal", frame_);
    treasureTemplate->SetActive(false);
    treasureTemplate->AddComponent<TreasureMng>();
    menu->InstObj[0] = treasureTemplate;
    Press("TreasureBtn");
    EXPECT_TRUE(CmnMng::processFlag);
    EXPECT_FALSE(Modal().TreasureBtn->ActiveSelf());
    EXPECT_EQ(TreasureMng::OriginBtn.Get(), Modal().TreasureBtn.Get());
    engine::Object* clone = frame_->Child(frame_->ChildCount() - 1);
    ASSERT_NE(clone, treasureTemplate);
    EXPECT_TRUE(clone->ActiveInHierarchy());
    auto* treasure = clone->GetComponent<TreasureMng>();
    ASSERT_NE(treasure, nullptr);
    EXPECT_EQ(treasure->modalMng.Get(), &Modal());
    EXPECT_EQ(treasure->dataMng.Get(), DataMng::mng.Get());
    EXPECT_EQ(treasure->uiMng.Get(), UiMng::mng.Get());
}

}  // namespace
