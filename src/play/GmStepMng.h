// One step of the staircase. Steps are cloned from an inactive template at
// set-up, so they start hidden; a step shows (fading in) when its link source
// reveals it, colours its cover with the beat, reveals the steps after it 23
// half-beats ahead of their time, and fades out once the climber has left it
// or the stage is cleared.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/sprite.h"
#include "platform/system/math.h"

class GmStepMng : public engine::Component {
  public:
    // Half-beats before a step's time at which its link source reveals it.
    static constexpr int32_t kRevealAhead = 23;

    int32_t No = 0;  // the step's time in half-beats
    int32_t Lv = 0;  // its lane: 0 Easy, 1 Normal, 2 Hard
    std::vector<engine::Handle<engine::Object>> NextSteps;

    // --- authored
    std::vector<engine::Handle<engine::Sprite>> Childs;
    engine::Handle<engine::Object> Cover;
    engine::Handle<engine::Sprite> Stone;
    engine::Handle<engine::Object> Board;
    engine::Handle<engine::Object> BoardText;
    std::array<engine::SpriteImage, 3> BoardTextSp;
    std::vector<engine::Color> CoverColor;

    bool dispFlag = false;
    bool stoneFlag = false;
    bool treadFlag = false;
    bool changeFlag = false;

    GmStepMng() = default;
    GmStepMng(const GmStepMng&) = default;

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    // Every sprite of Childs becomes opaque white (a step shown at set-up
    // needs no fade-in).
    void DispRenderer();
    // The climber picked up this step's stone.
    void StoneGetCtr();
    // The end of the fade-out.
    void DisableEnd();

    // Shows the sign with label `label`, facing left when `mirrored`.
    void ShowSign(int label, bool mirrored);
    void SetStone(bool carries);

  private:
    // A fade started when the step was revealed, passed or cleared is
    // running; the cleared fade-out waits for it.
    bool FadeRunning() const;
};
