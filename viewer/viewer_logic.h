// What the main window does in response to its events, written against the
// ViewerWindow operations so that it runs with a fake window in tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display_format.h"
#include "session_state.h"
#include "viewer_window.h"

namespace vantrel {

inline constexpr std::uint32_t kPlainBackColor = 0x00FFFFFFu;   // white, &H00BBGGRR
inline constexpr std::uint32_t kChosenBackColor = 0x00C0FFFFu;  // pale yellow
inline constexpr int kDefaultChannel = 5;                       // "Battery 1 Volt "

class ViewerLogic {
public:
    // decimalSeparator: the one of the user's regional settings, as UTF-8.
    ViewerLogic(ViewerWindow& window, SessionState& session, std::string decimalSeparator);

    // Start-up: captions of Option1 and units of Label2, in channel order.
    void LabelChannels();

    // Event handlers. text is the whole input box with CR LF between lines.
    void Text8Changed(std::string_view text);
    void HScroll1Scrolled();
    void HScroll1Changed();
    void SelectChannel(std::int16_t index);  // click of Option1(index)
    void ExplainStatus(std::int16_t index);  // click of Text1(index)

    void ShowFrame(std::int16_t position);
    void ShowPosition(std::int16_t total);
    // False when a step failed; the steps before it keep their effect.
    bool PlotChannel(std::int16_t channel);
    void ShowDecodeResult();

    const std::string& decimalSeparator() const { return m_decimalSeparator; }

private:
    // Every change of the input box plots the same channel twice, and a
    // keystroke changes at most one beacon, so the text written for a row
    // last time is nearly always the one needed now.
    struct RowTextCache {
        std::uint64_t bits = 0;  // the value the text was made from
        std::uint8_t length = 0;
        std::array<char, kGeneralTextCapacity> text;
    };
    std::string_view RowText(int row, double value);

    ViewerWindow& m_window;
    SessionState& m_session;
    std::string m_decimalSeparator;
    std::vector<RowTextCache> m_rowTexts;  // index 0 is row 1
};

}  // namespace vantrel
