// The one-line report of a run that ended, as `tarnhill --stage N --headless`
// prints it:
// {"stage": N, "lane": "EASY", "steps": n, "turns": n, "percent": n,
//  "cleared": true, "stones": n}
#pragma once

#include <string>

namespace run_report {

// Reads the run's figures from GmMng's shared fields.
std::string Json(int stonesThisRun);

}  // namespace run_report
