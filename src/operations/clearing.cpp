/*
 * Clears the logger memory in two exchanges; the finishing exchange is sent only after the first
 * returns kRcOk.
 */
#include "operations/clearing.h"

#include "device/rof2lib.h"

namespace rof2 {

ResultCode ClearLoggerMemory(UsbLink& link) {
    ResultCode code = ClearMemory(link);
    if (code == kRcOk)
        code = FinishClear(link);
    return code;
}

} // namespace rof2
