/*
 * Turns window events into updates of the value boxes, the position box, their tooltips and the
 * chart, reading decoded frames from the session and writing only through ViewerWindow.
 * Text8Changed decodes the input into the session's frames, then ShowDecodeResult sets the scroll
 * range, shows the frame under the scroll bar and plots the default channel; the selectOption call
 * inside it runs SelectChannel, so that channel is plotted twice per change. ShowDoubt and
 * SetToolTip share m_doubtful and m_hasToolTip, which record what each box shows now, so that only
 * changes reach the window. PlotChannel keeps m_rowTexts and m_chartDoubt in step with the chart's
 * rows.
 */
#include "viewer_logic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <utility>

#include "beacon_decoder.h"
#include "channel_panel.h"
#include "display_format.h"
#include "status_explanations.h"

namespace vantrel {

ViewerLogic::ViewerLogic(ViewerWindow& window, SessionState& session, std::string decimalSeparator)
    : m_window(window), m_session(session), m_decimalSeparator(std::move(decimalSeparator)) {}

void ViewerLogic::LabelChannels() {
    // Channels are labelled in the order of kViewerChannels; a channel with an empty unit leaves
    // its Label2 as it is.
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const ViewerChannel& row = kViewerChannels[static_cast<std::size_t>(channel)];
        m_window.setOptionCaption(channel, row.caption);
        if (!row.unit.empty()) {
            m_window.setUnitCaption(channel, row.unit);
        }
    }
}

void ViewerLogic::Text8Changed(std::string_view text) {
    DecodeBeaconText(text, m_session.frames);
    ShowDecodeResult();
}

void ViewerLogic::HScroll1Scrolled() {
    // The total shown is the frame count here but the scroll maximum in HScroll1Changed, because
    // setScrollMaximum can run HScroll1Changed nested, after the new maximum is already in place.
    ShowPosition(m_session.frames.FrameCount());
    const std::int16_t position = m_window.scrollValue();
    // Frames count from 1, so a position of 0 or below shows no frame and the boxes keep what they
    // show.
    if (position > 0) {
        ShowFrame(position);
    }
}

void ViewerLogic::HScroll1Changed() {
    ShowPosition(m_window.scrollMaximum());
    const std::int16_t position = m_window.scrollValue();
    if (position > 0) {
        ShowFrame(position);
    }
}

void ViewerLogic::ShowFrame(std::int16_t position) {
    // Bit n marks channel n as heard weakly; for example, a mask of 0x20 marks only channel 5.
    const std::uint32_t doubtful = m_session.frames.DoubtfulChannels(position);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const std::optional<double> value = m_session.frames.Value(position, channel);
        if (!value) {
            continue;  // no such slot: the box keeps what it shows, and its tooltip with it
        }
        const DisplayForm form = kViewerChannels[static_cast<std::size_t>(channel)].display;
        // When no text comes back, the box keeps its text, its doubt mark and its tooltip
        // together.
        if (auto text = ValueBoxText(form, *value, m_decimalSeparator)) {
            m_window.setValueText(channel, *text);
            // Doubt is set only after the text, so the mark never describes a value the box does
            // not show.
            ShowDoubt(channel, ((doubtful >> channel) & 1u) != 0, position);
        }
    }
    ShowTiming(position);
}

// Only frames from the air have a time; for any other the position box
// stays as it always was, without a tooltip.
void ViewerLogic::ShowTiming(std::int16_t position) {
    const LineTiming* timing = m_session.frames.Timing(position);
    if (timing != nullptr) {
        m_window.setPositionToolTip(FrameTimingText(*timing, m_decimalSeparator));
        m_hasPositionToolTip = true;
    } else if (m_hasPositionToolTip) {
        m_window.setPositionToolTip({});
        m_hasPositionToolTip = false;
    }
}

// A frame heard clearly throughout writes nothing here, so that it looks
// exactly as it did before doubt was known.
void ViewerLogic::ShowDoubt(int channel, bool doubtful, std::int16_t position) {
    // shown mirrors what the window was last told for this box.
    bool& shown = m_doubtful[static_cast<std::size_t>(channel)];
    const bool changed = doubtful != shown;
    if (changed) {
        shown = doubtful;
        m_window.setValueDoubtful(channel, doubtful);
    }
    // A tooltip that explained the code of another frame would contradict
    // the box, so it follows the new code or goes.
    if (m_hasToolTip[static_cast<std::size_t>(channel)]) {
        // Even with unchanged doubt, an explaining tooltip is recomputed for the new position,
        // since the code may differ from frame to frame.
        SetToolTip(channel, ToolTipFor(channel, position));
    } else if (changed) {
        // A box without an explanation needs a new tooltip only when its doubt changed, to add or
        // drop the weak note.
        SetToolTip(channel, {});
    }
}

void ViewerLogic::ShowPosition(std::int16_t total) {
    m_window.setPositionText(PositionText(m_window.scrollValue(), total));
}

void ViewerLogic::SelectChannel(std::int16_t index) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
        // Every box is reset to plain first and then the chosen box is painted, so exactly one
        // stands highlighted.
        m_window.setValueBackColor(channel, kPlainBackColor);
    }
    m_window.setValueBackColor(index, kChosenBackColor);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (channel != index) {
            m_window.clearOption(channel);
        }
    }
    ShowPosition(m_session.frames.FrameCount());
    PlotChannel(index);
}

void ViewerLogic::PlotChannel(std::int16_t channel) {
    const std::string unit = m_window.unitCaption(channel);
    const std::string caption = m_window.optionCaption(channel);
    m_window.setChartFrameCaption(ChartTitle(caption, unit));
    // If the chart refuses the count, the caption set above stays.
    if (!m_window.setChartRowCount(m_session.frames.FrameCount())) {
        return;
    }
    // The chart's answer, not the frame count, decides how many rows get filled.
    const std::int16_t rows = m_window.chartRowCount();
    // The cache only grows, so texts for rows beyond a smaller count are still there for a later
    // larger one; a negative count counts as zero.
    if (m_rowTexts.size() < static_cast<std::size_t>(std::max<std::int16_t>(rows, 0))) {
        m_rowTexts.resize(static_cast<std::size_t>(rows));
    }
    // Rows dropped by the new count lose their doubt in the chart too.
    m_chartDoubt.resize(static_cast<std::size_t>(std::max<std::int16_t>(rows, 0)));
    // Eight characters hold any int16 row in decimal, which has at most five digits.
    std::array<char, 8> labelText;
    for (int row = 1; row <= rows; ++row) {
        if (!m_window.setChartRow(static_cast<std::int16_t>(row)) || !m_window.setChartColumn(1)) {
            return;
        }
        const std::optional<double> value = m_session.frames.Value(row, channel);
        // A missing value ends the plot; rows after it keep what the chart held before.
        if (!value) {
            return;
        }
        if (!m_window.setChartData(RowText(row, *value))) {
            return;
        }
        if (!PlotDoubt(row, ((m_session.frames.DoubtfulChannels(row) >> channel) & 1u) != 0)) {
            return;
        }
        const auto label =
            std::to_chars(labelText.data(), labelText.data() + labelText.size(), row);
        if (!m_window.setChartRowLabel(std::string_view(
                labelText.data(), static_cast<std::size_t>(label.ptr - labelText.data())))) {
            return;
        }
    }
}

bool ViewerLogic::PlotDoubt(int row, bool doubtful) {
    // Rows count from 1 and m_chartDoubt has chartRowCount entries, so row - 1 stays in range for
    // the rows PlotChannel walks.
    std::uint8_t& held = m_chartDoubt[static_cast<std::size_t>(row - 1)];
    if (doubtful == (held != 0)) {
        return true;
    }
    // held changes only after the chart accepts, so a refused write is tried again on the next
    // plot.
    if (!m_window.setChartDataDoubtful(doubtful)) {
        return false;
    }
    held = doubtful ? 1 : 0;
    return true;
}

std::string_view ViewerLogic::RowText(int row, double value) {
    RowTextCache& cached = m_rowTexts[static_cast<std::size_t>(row - 1)];
    // Comparing bit patterns makes 0.0 and -0.0 differ and lets a NaN match itself; a length of 0
    // marks a row never written, which always gets formatted.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (cached.length == 0 || cached.bits != bits) {
        cached.bits = bits;
        cached.length =
            static_cast<std::uint8_t>(GeneralText(value, m_decimalSeparator, cached.text.data()));
    }
    return std::string_view(cached.text.data(), cached.length);
}

void ViewerLogic::ShowDecodeResult() {
    // Setting the maximum may move the scroll value through a nested HScroll1Changed, so the value
    // is read only afterwards.
    m_window.setScrollMaximum(m_session.frames.FrameCount());
    ShowPosition(m_window.scrollMaximum());
    m_window.selectOption(kDefaultChannel);
    ShowFrame(m_window.scrollValue());
    PlotChannel(kDefaultChannel);
}

void ViewerLogic::ExplainStatus(std::int16_t index) {
    // Only channels whose codes have explanations react to a click.
    if (!IsExplainedChannel(index)) {
        return;
    }
    SetToolTip(index, ToolTipFor(index, m_window.scrollValue()));
}

std::string_view ViewerLogic::ToolTipFor(int channel, std::int16_t position) const {
    // Outside 1..FrameCount no frame stands, and the empty result removes any explanation.
    if (position < 1 || position > m_session.frames.FrameCount()) {
        return {};
    }
    const std::optional<double> code = m_session.frames.Value(position, channel);
    return code ? StatusExplanation(channel, *code).value_or(std::string_view{})
                : std::string_view{};
}

void ViewerLogic::SetToolTip(int channel, std::string_view explanation) {
    // Recorded before the write so that ShowDoubt knows to recompute this tooltip on the next
    // frame.
    m_hasToolTip[static_cast<std::size_t>(channel)] = !explanation.empty();
    if (!m_doubtful[static_cast<std::size_t>(channel)]) {
        m_window.setValueToolTip(channel, explanation);
        return;
    }
    // For example, explanation "X" on a doubtful box gives "X", a line break, then the note; an
    // empty explanation gives the note alone.
    std::string text(explanation);
    if (!text.empty()) {
        text += '\n';
    }
    text += kHeardWeaklyNote;
    m_window.setValueToolTip(channel, text);
}

}  // namespace vantrel
