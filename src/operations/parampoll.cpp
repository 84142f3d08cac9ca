/*
 * Reads the parameters once and, only when the read succeeds, keeps them and works out the battery
 * state from U and C.
 */
#include "operations/parampoll.h"

#include "device/rof2lib.h"

namespace rof2 {

ParamPollResult PollParams(UsbLink& link) {
    const ParamsRead read = ReadParams(link);
    ParamPollResult r;
    r.code = read.code;
    if (r.code == kRcOk) {
        r.params = read.params;
        r.battery = ComputeBattery(read.params->U, read.params->C);
    }
    return r;
}

} // namespace rof2
