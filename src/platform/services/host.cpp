/*
 * Drives a host frame by frame until the frame limit, a quit or the caller's condition ends the
 * run.
 */
#include "platform/services/host.h"

namespace engine {

long long Host::Run(long long maxFrames, const std::function<bool()>& until) {
    long long frames = 0;
    while (maxFrames <= 0 || frames < maxFrames) {
        if (!RunFrame()) {
            break;
        }
        ++frames;
        if (until && until()) {
            break;
        }
    }
    return frames;
}

}  // namespace engine
