#include "operations/clearing.h"

#include "device/rof2lib.h"

namespace rof2 {

ResultCode ClearLoggerMemory(UsbLink& link, TextSink* log) {
    ResultCode code = ClearMemory(link, log);
    if (code == kRcOk)
        code = FinishClear(link, log);
    return code;
}

} // namespace rof2
