// The first stage of the skimmer: low-pass filter and decimate any input rate
// to about 8 kHz, which holds the whole 200-3000 Hz band, so that everything
// after it works at a low rate whatever the recording's rate.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantrel::cw {

// An allocator whose elements, made with no value, are left unset.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    explicit UnsetAllocator(const UnsetAllocator<U>& /*other*/) noexcept {}

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

class BandDecimator {
public:
    explicit BandDecimator(double inputRate);

    int factor() const { return m_factor; }
    double outputRate() const { return m_inputRate / m_factor; }
    // Input samples by which an output sample lags.
    double delaySamples() const;

    // Appends the decimated samples of in to out; NaN and infinities count
    // as silence, and samples beyond any real audio are clipped.
    void Push(std::span<const float> in, std::vector<float>& out);

private:
    double m_inputRate;
    int m_factor = 1;
    std::vector<float> m_taps;
    // Written as soon as it grows: left unset, where a plain vector would
    // first zero every sample of the input.
    std::vector<float, UnsetAllocator<float>> m_pending;
    std::size_t m_next = 0;
};

}  // namespace vantrel::cw
