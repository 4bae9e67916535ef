// The point-mission panel on the title (Japan only): the player's daily
// missions of this game (first one run, then one rewarded video), what to do
// next, the video button while a video is ready, the points earned but not
// collected, and the link to the portal. It reads the client's mission state
// and refreshes itself every frame while it is open. The title's point button
// opens it; its close button gives the title back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"

class StartMng;

class PlumoMng : public engine::Component {
  public:
    // --- set in the scene
    engine::Handle<StartMng> startMng;
    engine::Handle<engine::Label> DiscriptText;
    engine::Handle<engine::Label> CountText;
    engine::Handle<engine::Object> ClearText;
    engine::Handle<engine::Label> UngainedText;
    engine::Handle<engine::Object> VideoButton;

    // A run was reported to the point service today.
    bool playFlag = false;
    // The video mission is complete today; kept while the panel is closed.
    bool getFlag = false;

    static constexpr const char* kPlayText = "ゲームを1回プレイしよう！";
    static constexpr const char* kNoVideoText =
        "閲覧できる動画がありません\n時間をおいて再度確認してください";
    static constexpr const char* kWatchText = "CM動画を閲覧しよう！";
    static constexpr const char* kTomorrowText = "明日またチャレンジしよう！";
    static constexpr const char* kSignInText = "下のリンクより\nログインしてください";
    static constexpr const char* kNoPointsText = "未獲得ポイント： - pt";
    static constexpr const char* kPointsPrefix = "未獲得ポイント：";

    // The panel of the title, while it exists.
    static engine::Handle<PlumoMng> mng;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    void ObjectControl();
    void OnVideoButton();
    void OnRewardLink();
    void OnClose();

    // "未獲得ポイント：12,345pt" with the device locale's group separator.
    static std::string PointsText(int points);
    // The locale's digit group separator ("," for Japanese and English).
    static std::string GroupSeparator();

  private:
    std::uint64_t refreshHook_ = 0;
};
