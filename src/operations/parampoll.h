#pragma once
// One poll of the logger's parameters for the battery indicator.
#include "device/protocol.h"
#include "device/resultcodes.h"
#include "device/usblink.h"
#include "operations/battery.h"

#include <optional>

namespace rof2 {

struct ParamPollResult {
    ResultCode code = kRcOk;
    std::optional<BatteryState> battery; // set exactly when code is 0
    std::optional<Params> params;        // the figures the battery was worked out from
};

// Exchanges the parameters command and works out the battery figures.
ParamPollResult PollParams(UsbLink& link);

} // namespace rof2
