// The periodic Hann window of the spectra, scaled to unit energy, so that
// white noise of variance s has power s in every bin.
#pragma once

#include <cmath>
#include <vector>

namespace vantrel::cw {

inline std::vector<float> UnitEnergyHann(int size) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<float> window(static_cast<std::size_t>(size));
    double energy = 0;
    for (int i = 0; i < size; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * (i + 0.5) / size);
        window[static_cast<std::size_t>(i)] = static_cast<float>(w);
        energy += w * w;
    }
    for (float& w : window) {
        w = static_cast<float>(w / std::sqrt(energy));
    }
    return window;
}

}  // namespace vantrel::cw
