#include "play/run_report.h"

#include <nlohmann/json.hpp>

#include "play/GmMng.h"
#include "play/result_text.h"

namespace run_report {

std::string Json(int stonesThisRun) {
    nlohmann::ordered_json line;
    line["stage"] = GmMng::stgNo;
    line["lane"] = std::string(result_text::LaneName(GmMng::stgLv));
    line["steps"] = GmMng::stepScr;
    line["turns"] = GmMng::turnScr;
    line["percent"] = result_text::Percent(GmMng::stepCnt, GmMng::endCnt);
    line["cleared"] = GmMng::cleared;
    line["stones"] = stonesThisRun;
    return line.dump();
}

}  // namespace run_report
