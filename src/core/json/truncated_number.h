#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemlok {

// A number read from outside, truncated toward zero and held within int's range; NaN gives 0.
inline int truncatedToInt(double number) {
    if (std::isnan(number))
        return 0;
    return int(std::clamp(std::trunc(number), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

} // namespace vemlok
