// Form1: the main window of the telemetry viewer.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <array>
#include <string>

#include "channel_table.h"
#include "chart_grid.h"
#include "session_state.h"
#include "viewer_logic.h"
#include "viewer_window.h"

class BeaconTextEdit;
class FrameScrollBar;
class HistoryChart;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Lays the controls out as the classic window had them and does nothing else
// but pass widget events to ViewerLogic and its window operations to the
// widgets. Settings, snapshots, the About window and Exit are wired from
// outside, through the signals and controls below.
class Form1 : public QMainWindow, private vantrel::ViewerWindow {
    Q_OBJECT

public:
    // The controls the snapshot takes and reports in.
    struct SnapshotControls {
        QWidget* clientArea;
        QPushButton* Command1;
        QLineEdit* Text7;
        QLabel* Picture2;
    };

    // Runs the window's own step of start-up: the channel captions.
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    SnapshotControls snapshotControls() const;
    vantrel::SessionState& session() { return m_session; }
    // The handlers, for driving the window without its text box.
    vantrel::ViewerLogic& logic() { return m_logic; }

    // Adds text behind what Text8 holds, on a line of its own, as a paste at
    // the end would: one change, one decoding pass.
    void appendToText8(const QString& text);
    // Shows whether the sound card is being listened to, without asking for
    // a change.
    void setListening(bool listening);

signals:
    void infoRequested();
    void exitRequested();
    void openRequested();
    // listen: the user asked to start (true) or to stop listening.
    void listenToggled(bool listen);
    void receiverRequested();
    // Files dropped on the window, in the order given.
    void filesDropped(const QStringList& paths);
    // Once, when the window is about to appear for the first time, centred
    // and at its final size.
    void firstShown();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void buildBottomRow(QWidget* client);
    void buildChannelPanel();
    void buildMenus();
    void centreOnScreen();
    void onText8Changed();

    // vantrel::ViewerWindow
    void setValueText(int channel, std::string_view text) override;
    void setValueBackColor(int channel, std::uint32_t bgr) override;
    void setValueToolTip(int channel, std::string_view text) override;
    void setValueDoubtful(int channel, bool doubtful) override;
    void setPositionText(std::string_view text) override;
    void setPositionToolTip(std::string_view text) override;
    void setOptionCaption(int channel, std::string_view caption) override;
    std::string optionCaption(int channel) const override;
    void setUnitCaption(int channel, std::string_view caption) override;
    std::string unitCaption(int channel) const override;
    void setChartFrameCaption(std::string_view caption) override;
    void selectOption(int channel) override;
    void clearOption(int channel) override;
    std::int16_t scrollValue() const override;
    std::int16_t scrollMaximum() const override;
    void setScrollMaximum(std::int16_t maximum) override;
    bool setChartRowCount(std::int16_t rows) override;
    std::int16_t chartRowCount() const override;
    bool setChartRow(std::int16_t row) override;
    bool setChartColumn(std::int16_t column) override;
    bool setChartData(std::string_view valueText) override;
    bool setChartDataDoubtful(bool doubtful) override;
    bool setChartRowLabel(std::string_view label) override;

    // Tells the chart to redraw when the grid took a change.
    bool chartChanged(bool accepted);

    static bool isChannel(int channel) { return channel >= 0 && channel < vantrel::kChannelCount; }

    vantrel::SessionState m_session;
    vantrel::ViewerLogic m_logic;
    vantrel::ChartGrid m_chartGrid;

    BeaconTextEdit* m_text8 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QGroupBox* m_frame1 = nullptr;
    HistoryChart* m_chart = nullptr;
    QPushButton* m_command1 = nullptr;
    QLineEdit* m_text7 = nullptr;
    QLineEdit* m_text2 = nullptr;
    FrameScrollBar* m_hscroll1 = nullptr;
    QLabel* m_picture2 = nullptr;
    QAction* m_listen = nullptr;
    std::array<QRadioButton*, vantrel::kChannelCount> m_option1{};
    std::array<QLineEdit*, vantrel::kChannelCount> m_text1{};
    std::array<QLabel*, vantrel::kChannelCount> m_label2{};
    // Each value box's text colour while its value was heard clearly.
    std::array<QColor, vantrel::kChannelCount> m_valueTextColour{};

    bool m_shownOnce = false;
};
