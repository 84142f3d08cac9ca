#include "models/batterygauge.h"

#include <cmath>

namespace rof2 {

int ChargeBarWidth(double level, int bodyWidth) {
    // nearbyint in the default rounding mode rounds half to even, as the percentage does.
    return static_cast<int>(std::nearbyint(bodyWidth * level - 2));
}

} // namespace rof2
