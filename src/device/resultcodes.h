#pragma once
// Result code of a device exchange, one unsigned byte.
#include <cstdint>

namespace rof2 {

using ResultCode = uint8_t;

inline constexpr ResultCode kRcOk = 0;
inline constexpr ResultCode kRcNotConnected = 1;
inline constexpr ResultCode kRcSoftwareFault = 2;
inline constexpr ResultCode kRcNoReply = 3;
inline constexpr ResultCode kRcCannotSend = 4;
inline constexpr ResultCode kRcTxTimeoutNotSet = 7;
inline constexpr ResultCode kRcRcTimeoutNotSet = 8;

} // namespace rof2
