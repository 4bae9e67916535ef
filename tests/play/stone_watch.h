// The stones a run picks up, seen from outside the game's counting: the steps
// that showed a stone when the staircase was built and that the climber's
// contact area touched afterwards. The stored stone count and the run's
// report are checked against this.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "play/GmMng.h"
#include "play/GmStepMng.h"

namespace play_test {

// On the climber: every object its contact area began to touch.
class ContactLog : public engine::Component {
  public:
    std::set<const engine::Object*> touched;

    ContactLog() = default;
    ContactLog(const ContactLog&) = default;

    void OnTriggerEnter(engine::TouchArea& other) override { touched.insert(other.Owner()); }
};

class StoneWatch {
  public:
    // Right after the staircase was built, before the run.
    void Begin(GmMng& gm) {
        stoned_.clear();
        for (const auto& laneHandle : gm.stageChild) {
            engine::Object* lane = laneHandle.Get();
            for (std::size_t i = 0; lane != nullptr && i < lane->ChildCount(); ++i) {
                engine::Object* step = lane->Child(i);
                GmStepMng* mng = step->GetComponent<GmStepMng>();
                engine::Sprite* stone = mng != nullptr ? mng->Stone.Get() : nullptr;
                if (stone != nullptr && stone->Enabled()) {
                    stoned_.push_back(step);
                }
            }
        }
        engine::Object* chara = gm.Chara.Get();
        log_ = chara->GetComponent<ContactLog>();
        if (log_ == nullptr) {
            log_ = chara->AddComponent<ContactLog>();
        }
        log_->touched.clear();
    }

    // Steps that showed a stone when built.
    std::size_t Stoned() const { return stoned_.size(); }

    // Stones on steps the climber touched.
    int PickedUp() const {
        int count = 0;
        for (const engine::Object* step : stoned_) {
            count += log_->touched.count(step) != 0 ? 1 : 0;
        }
        return count;
    }

    // Stones still showing on steps the climber touched (each should have
    // gone at the touch).
    int LeftOnTouchedSteps() const {
        int count = 0;
        for (engine::Object* step : stoned_) {
            if (log_->touched.count(step) != 0 &&
                step->GetComponent<GmStepMng>()->Stone.Get()->Enabled()) {
                ++count;
            }
        }
        return count;
    }

  private:
    std::vector<engine::Object*> stoned_;
    ContactLog* log_ = nullptr;
};

}  // namespace play_test
