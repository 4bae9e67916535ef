#include "services/CmnMng.h"

std::string CmnMng::UUID;
int CmnMng::InstWaitCnt = CmnMng::kDefaultInstWaitCnt;
int CmnMng::RewardStone = CmnMng::kDefaultRewardStone;
