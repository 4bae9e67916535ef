// The common manager: start-up, the shared flags every screen reads, and the
// advertising counters. It sits on the managers' object next to DataMng. Other
// managers read and write its class-wide fields directly; only the fields
// already in use are declared so far.
#pragma once

#include <string>

#include "platform/component.h"

class CmnMng : public engine::Component {
  public:
    // The values a property check starts from while its answer is outstanding.
    static constexpr int kDefaultInstWaitCnt = 3;
    static constexpr int kDefaultRewardStone = 3;

    // Installation ID, 10 characters; made by Functions::makeUUID on the first start.
    static std::string UUID;

    // Results skipped between counted interstitials. Every property check puts it
    // back to the default before asking the server, so that is also its first value.
    static int InstWaitCnt;
    // Stones one free-stone video gives, unless the server's property answer says otherwise.
    static int RewardStone;
};
