// A headless host without audio output or HTTP client, for engine tests that
// need neither.
#pragma once

#include "platform/headless/headless_host.h"

inline engine::HeadlessHost::Options Quiet() {
    engine::HeadlessHost::Options o;
    o.audio = false;
    o.http = false;
    return o;
}
