#include "operations/parampoll.h"

#include "device/rof2lib.h"

namespace rof2 {

ParamPollResult PollParams(UsbLink& link, TextSink* log) {
    double T = 0, U = 0, C = 0; // the logger's temperature is not shown here
    ParamPollResult r;
    r.code = ReadParams(link, T, U, C, log);
    if (r.code == kRcOk)
        r.battery = ComputeBattery(U, C);
    return r;
}

} // namespace rof2
