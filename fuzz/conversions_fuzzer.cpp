// The field conversions against independent readings of the same bytes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "conversions.h"
#include "fuzz_check.h"

namespace {

using vantrel::fuzz::Require;

// Up to four hexadecimal digits after an optional "0x"/"&H", read by the
// standard library instead of by hand.
std::int16_t ReferenceHexValue(std::string_view text) {
    if (text.size() >= 2 && ((text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ||
                             (text[0] == '&' && (text[1] == 'h' || text[1] == 'H')))) {
        text.remove_prefix(2);
    }
    const auto digits = text.substr(0, 4);
    unsigned value = 0;
    // from_chars takes no sign for unsigned types, so a '-' or '+' is not a digit.
    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

void CheckThermistor(std::optional<double> (*convert)(std::int32_t), std::int32_t fullScale,
                     std::int32_t reading) {
    const auto temp = convert(reading);
    Require(temp.has_value() == (reading >= 1 && reading <= fullScale - 1),
            "a thermistor reading has a value exactly inside 1..N-1");
    if (!temp) {
        return;
    }
    Require(std::isfinite(*temp), "a thermistor temperature is finite");
    // A higher reading is a higher NTC resistance, hence colder.
    if (reading < fullScale - 1) {
        Require(*convert(reading + 1) < *temp, "the temperature falls as the reading rises");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Require(vantrel::HexValue(text) == ReferenceHexValue(text), "HexValue reads like from_chars");

    const auto strict = vantrel::StrictHex16(text);
    constexpr std::string_view kHexDigits = "0123456789abcdefABCDEF";
    Require(strict.has_value() == (size == 4 && text.find_first_not_of(kHexDigits) == text.npos),
            "StrictHex16 accepts exactly four hexadecimal digits");
    if (strict) {
        Require(*strict == vantrel::HexValue(text), "four digits read the same both ways");
    }

    std::int32_t reading = 0;
    std::memcpy(&reading, data, std::min(size, sizeof reading));
    // Small readings are where the edges are; fold most inputs into range.
    const std::int32_t near = std::int32_t(reading & 0x7FF) - 256;
    for (const std::int32_t r : {reading, near}) {
        CheckThermistor(vantrel::ThermistorTemp1024, 1024, r);
        CheckThermistor(vantrel::ThermistorTemp255, 255, r);
    }
    return 0;
}
