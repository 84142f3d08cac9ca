/*
 * Reading the time depends only on the open tab. A set justCleared suppresses synchronisation and
 * import once and is consumed here.
 */
#include "operations/connectplan.h"

namespace rof2 {

ConnectPlan PlanOnConnect(bool timeTabActive, bool& justCleared, bool autoSync, bool autoRead) {
    ConnectPlan p;
    p.readTime = timeTabActive;
    if (justCleared) {
        justCleared = false;
        return p;
    }
    p.synchronise = autoSync;
    p.readRecords = autoRead;
    return p;
}

} // namespace rof2
