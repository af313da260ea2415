// What the main window does in response to its events, written against the
// ViewerWindow operations so that it runs with a fake window in tests.
//
// Window operations that run the logic again, nested inside the call that
// made them, before that call returns (every other operation runs nothing):
//   1. selectOption(channel) runs SelectChannel(channel), as a click of
//      Option1(channel) would, also when that button is selected already.
//      ShowDecodeResult selects channel 5 this way after every decoding pass.
//   2. setScrollMaximum(maximum) runs HScroll1Changed() when the new maximum
//      moves the scroll bar's value; the first decoding pass, which lowers
//      the maximum from 32767, does so whenever the value lies above it.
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

// The tooltip of a value box whose value was heard weakly, after the
// explanation of its code where it has one.
inline constexpr std::string_view kHeardWeaklyNote = "Heard weakly: this value may be wrong.";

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

    // Also brings every status tooltip in line with the frame it shows.
    void ShowFrame(std::int16_t position);
    void ShowPosition(std::int16_t total);
    // Ends at the first step the chart refuses; the steps before it keep
    // their effect.
    void PlotChannel(std::int16_t channel);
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
    // Writes the current row's doubt unless the chart holds it already.
    bool PlotDoubt(int row, bool doubtful);

    // The explanation of the code that Text1(channel) shows for the frame at
    // position; empty when there is none or no decoded frame stands there.
    std::string_view ToolTipFor(int channel, std::int16_t position) const;
    // The explanation, if any, then the note on a weakly heard value.
    void SetToolTip(int channel, std::string_view explanation);
    // When and how strongly the frame at position was heard, on Text2.
    void ShowTiming(std::int16_t position);
    // Marks the box of a doubtful value and keeps its tooltip in line.
    void ShowDoubt(int channel, bool doubtful, std::int16_t position);

    ViewerWindow& m_window;
    SessionState& m_session;
    std::string m_decimalSeparator;
    std::vector<RowTextCache> m_rowTexts;  // index 0 is row 1
    // Nearly every row is heard clearly, so the chart is told a row's doubt
    // only when it changes; this is what its rows hold, index 0 is row 1.
    std::vector<std::uint8_t> m_chartDoubt;
    // The boxes whose tooltip explains a code: they follow the frame on display.
    std::array<bool, kChannelCount> m_hasToolTip{};
    // The boxes drawn as doubtful.
    std::array<bool, kChannelCount> m_doubtful{};
    bool m_hasPositionToolTip = false;
};

}  // namespace vantrel
