#include "skimmer.h"

namespace vantrel::cw {

// For now one decoder follows the first keyed signal it finds; the spectrum
// and the followed signals are not reported yet.
struct Skimmer::Impl {
    Impl(double sampleRate, LineHandler onLine) : decoder(sampleRate, std::move(onLine)) {}
    Decoder decoder;
};

Skimmer::Skimmer(double sampleRate, LineHandler onLine, ReceiverObserver* /*observer*/)
    : m_impl(std::make_unique<Impl>(sampleRate, std::move(onLine))) {}

Skimmer::~Skimmer() = default;

void Skimmer::Feed(std::span<const float> samples) {
    m_impl->decoder.Feed(samples);
}

void Skimmer::Finish() {
    m_impl->decoder.Finish();
}

double Skimmer::sampleRate() const {
    return m_impl->decoder.sampleRate();
}

}  // namespace vantrel::cw
