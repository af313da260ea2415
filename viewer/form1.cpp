/*
 * Builds the main window's fixed-size widget tree, with every position given in twips and turned
 * into pixels, and then only relays between the widgets and ViewerLogic. Widget events go to
 * m_logic: a change of Text8, a click on an option button, a drag or a move of the scroll bar, and
 * a left click released on a value box. m_logic writes back through the private ViewerWindow
 * overrides below, which set texts, colours, captions, the scroll maximum and the cells of
 * m_chartGrid, the grid the HistoryChart draws from. The constructor must build the controls
 * before LabelChannels, because that call already goes through those overrides.
 */
#include "form1.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QUrl>

#include "beacon_text_edit.h"
#include "channel_panel.h"
#include "classic_layout.h"
#include "frame_scroll_bar.h"
#include "history_chart.h"

// The icon lives in this static library; without a reference the linker
// would drop its resource initialiser.
static void InitViewerResources() {
    Q_INIT_RESOURCE(viewer);
}

namespace {

using vantrel::FromTwips;
using vantrel::kTwipsPerPixel;
using vantrel::SansSerifFont;

// Size of the client area in twips; buildControls divides both by kTwipsPerPixel in integer
// arithmetic, so any remainder is dropped.
constexpr int kClientWidthTwips = 9945;
constexpr int kClientHeightTwips = 8370;

// Left edges, in twips, of the option button, value box and unit label in one column of the
// channel panel; in each column the value box starts 1920 twips after the option and the unit 720
// twips after the value box.
struct ColumnLefts {
    int option;
    int value;
    int unit;
};
// Indexed by PanelCell::column in buildChannelPanel, so every channel's column must be 0, 1 or 2;
// column 1, for example, puts the option at 3360, the value at 5280 and the unit at 6000.
constexpr std::array<ColumnLefts, 3> kColumnLefts{{
    {120, 2040, 2760},
    {3360, 5280, 6000},
    {6600, 8520, 9240},
}};

// The snapshot converter makes red 240, green 240, blue 240 transparent in
// its PNG, so the window's button face is that colour whatever the desktop
// theme, and the text on it dark enough to read.
const QColor kButtonFace(240, 240, 240);
const QColor kButtonText(0, 0, 0);
// Text colour of the value boxes of rows marked dimmed in the channel table.
const QColor kDimmedText(192, 192, 192);
// A value heard weakly: dark orange, which reads on white and on the pale
// yellow of the chosen channel, and stands apart from the dimmed grey.
const QColor kDoubtfulText(0xB3, 0x4A, 0x00);

// "Courier New" is rarely installed outside Windows.
QFont MonospaceFont(double points) {
    QFont font;
    font.setFamilies({"Courier New", "Liberation Mono", "Courier", "DejaVu Sans Mono"});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(points);
    font.setBold(false);  // not inherited from the bold window font
    return font;
}

// The low byte is red, the next green and the third blue, and the top byte is ignored: 0x0000FF
// gives pure red and 0xFF0000 pure blue.
QColor FromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// Replaces only the Base and Text roles on a copy of the widget's palette; callers pass the
// current colour of the role they want kept.
void SetColors(QWidget* widget, const QColor& base, const QColor& text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
}

// Object names in the form "Option1(3)", one per channel, so each element of a control array can
// be found by its name.
QString ArrayName(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// The length is passed explicitly, because a string_view need not end in a null byte.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The local files among what is dragged; text and remote places are not files to open.
QStringList DroppedFiles(const QMimeData* data) {
    QStringList paths;
    // No data or no URLs yields an empty list, which the drag handlers treat as nothing to open.
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

}  // namespace

// QLocale() is the user's regional settings unless the program chose others.
Form1::Form1(QWidget* parent)
    : QMainWindow(parent), m_logic(*this, m_session, QLocale().decimalPoint().toStdString()) {
    // Must run before the icon is loaded from the resource path below.
    InitViewerResources();
    setObjectName("Form1");
    setWindowTitle("VantrelSat-1 CW Telemetry Decoder (QZ9XR)");
    setWindowIcon(QIcon(":/vantrel-telemetry.svg"));
    // The customise hint with only the title, system menu and close button leaves the window
    // without minimise and maximise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kButtonFace);
    colours.setColor(QPalette::WindowText, kButtonText);
    setPalette(colours);
    // buildChannelPanel places its controls in m_frame2, which buildControls creates, so this
    // order must stay.
    buildMenus();
    buildControls();
    buildChannelPanel();
    // Files dropped anywhere are opened; Text8 still refuses dropped text.
    setAcceptDrops(true);
    // The window takes the size of its client area plus the menu bar, and keeps it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Last step, because it sets captions through setOptionCaption and setUnitCaption, which read
    // m_option1 and m_label2; before buildChannelPanel those arrays hold only null pointers.
    m_logic.LabelChannels();
}

Form1::~Form1() = default;

// A File menu with Open, Listen, Receiver and Exit, and Info as an action directly on the menu
// bar; each item only emits a signal of this window.
void Form1::buildMenus() {
    QMenu* file = menuBar()->addMenu("File");
    file->setObjectName("MnuFile");
    file->menuAction()->setObjectName("MnuFile");
    QAction* open = file->addAction("Open");
    open->setObjectName("MenuFileOpen");
    connect(open, &QAction::triggered, this, &Form1::openRequested);
    m_listen = file->addAction("Listen");
    m_listen->setObjectName("MenuFileListen");
    // Clicking flips the check mark at once and triggered passes the new state to listenToggled;
    // setListening can then set the mark to whatever actually happened.
    m_listen->setCheckable(true);
    connect(m_listen, &QAction::triggered, this, &Form1::listenToggled);
    QAction* receiver = file->addAction("Receiver");
    receiver->setObjectName("MenuFileReceiver");
    connect(receiver, &QAction::triggered, this, &Form1::receiverRequested);
    QAction* exit = file->addAction("Exit");
    exit->setObjectName("MenuFileExit");
    connect(exit, &QAction::triggered, this, &Form1::exitRequested);
    QAction* info = menuBar()->addAction("Info");
    info->setObjectName("MnuInfo");
    connect(info, &QAction::triggered, this, &Form1::infoRequested);
}

void Form1::buildControls() {
    auto* client = new QWidget(this);
    // Integer division of the twip size, matching the size used in FromTwips positions.
    client->setFixedSize(kClientWidthTwips / kTwipsPerPixel, kClientHeightTwips / kTwipsPerPixel);
    client->setFont(SansSerifFont(9.75, true));
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    m_text8 = new BeaconTextEdit(client);
    m_text8->setObjectName("Text8");
    m_text8->setGeometry(FromTwips(120, 0, 9735, 1335));
    m_text8->setFont(MonospaceFont(9));
    m_text8->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetColors(m_text8, kButtonFace, kButtonText);
    // Each edit of the text box, typed, pasted or appended, reaches ViewerLogic through
    // onText8Changed.
    connect(m_text8, &QPlainTextEdit::textChanged, this, &Form1::onText8Changed);

    m_frame2 = new QGroupBox("Telemetry", client);
    m_frame2->setObjectName("Frame2");
    m_frame2->setGeometry(FromTwips(120, 1440, 9735, 1935));
    m_frame2->setFont(SansSerifFont(8.25, true));

    m_frame1 = new QGroupBox(client);
    m_frame1->setObjectName("Frame1");
    m_frame1->setGeometry(FromTwips(120, 3480, 9735, 4335));

    m_chart = new HistoryChart(m_frame1);
    m_chart->setObjectName("MSChart1");
    m_chart->setGeometry(FromTwips(120, 240, 9495, 3975));
    m_chart->setToolTip("graphical value");
    // The grid gets the same decimal separator as the logic before the chart is attached, so chart
    // numbers are written the same way as the value boxes.
    m_chartGrid.SetDecimalSeparator(m_logic.decimalSeparator());
    // The chart keeps a pointer to m_chartGrid and reads it on every rebuild; the grid is a member
    // of this window.
    m_chart->setSeries(&m_chartGrid);
    buildBottomRow(client);
}

// Snapshot button, status line, position text and scroll bar.
void Form1::buildBottomRow(QWidget* client) {
    const QFont controlFont = SansSerifFont(8.25, false);
    // The snapshot button; its click is wired outside this file, through snapshotControls.
    m_command1 = new QPushButton("S", client);
    m_command1->setObjectName("Command1");
    m_command1->setGeometry(FromTwips(120, 7920, 495, 255));
    m_command1->setFont(controlFont);

    m_text7 = new QLineEdit(client);
    m_text7->setObjectName("Text7");
    m_text7->setGeometry(FromTwips(720, 7920, 6495, 255));
    m_text7->setFont(controlFont);
    m_text7->setFrame(false);
    // Status line in grey on the button face, without a frame.
    SetColors(m_text7, kButtonFace, QColor(128, 128, 128));

    m_text2 = new QLineEdit(client);
    m_text2->setObjectName("Text2");
    m_text2->setGeometry(FromTwips(7320, 7920, 1335, 285));
    m_text2->setFont(controlFont);
    m_text2->setFrame(false);
    // Shows the frame position written through setPositionText; the user cannot edit it.
    m_text2->setReadOnly(true);
    SetColors(m_text2, kButtonFace, kButtonText);

    m_hscroll1 = new FrameScrollBar(client);
    m_hscroll1->setObjectName("HScroll1");
    m_hscroll1->setGeometry(FromTwips(8760, 7920, 1095, 375));
    // The lambdas drop the position the signal carries: ViewerLogic reads it back through
    // scrollValue.
    connect(m_hscroll1, &FrameScrollBar::thumbDragged, this,
            [this] { m_logic.HScroll1Scrolled(); });
    connect(m_hscroll1, &FrameScrollBar::positionChanged, this,
            [this] { m_logic.HScroll1Changed(); });

    // The snapshot buffer, beyond the client area's right edge; the snapshot
    // layer hides it at start-up and sizes it.
    m_picture2 = new QLabel(client);
    m_picture2->setObjectName("Picture2");
    m_picture2->setGeometry(FromTwips(10680, 360, 855, 495));
}

void Form1::buildChannelPanel() {
    const QFont controlFont = SansSerifFont(8.25, false);
    QFont valueFont = controlFont;
    // 92 percent letter spacing narrows the value text so that it fits the small boxes.
    valueFont.setLetterSpacing(QFont::PercentageSpacing, 92);
    // Each channel gets an option button, a value box and a unit label at the same rowTop, in the
    // column that its table cell names.
    for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
        const vantrel::ViewerChannel& row =
            vantrel::kViewerChannels[static_cast<std::size_t>(channel)];
        const vantrel::PanelCell cell = row.cell;
        const ColumnLefts lefts = kColumnLefts[static_cast<std::size_t>(cell.column)];

        // "Option1" shows only until LabelChannels sets the real caption. All the buttons share
        // m_frame2 as parent, so they are exclusive across the whole panel, not per column.
        auto* option = new QRadioButton("Option1", m_frame2);
        option->setObjectName(ArrayName("Option1", channel));
        option->setGeometry(FromTwips(lefts.option, cell.rowTop, 1815, 255));
        option->setFont(controlFont);
        // clicked, not toggled: a click on the button that is already checked still reaches
        // SelectChannel. The channel is captured by value, one lambda per button.
        connect(option, &QRadioButton::clicked, this,
                [this, channel] { m_logic.SelectChannel(static_cast<std::int16_t>(channel)); });
        m_option1[static_cast<std::size_t>(channel)] = option;

        auto* value = new QLineEdit(m_frame2);
        value->setObjectName(ArrayName("Text1", channel));
        value->setGeometry(FromTwips(lefts.value, cell.rowTop, 615, 285));
        value->setFont(valueFont);
        value->setReadOnly(true);
        // The boxes were sized for a narrow bitmap font; a current of
        // "-1047.40" must still show whole.
        value->setTextMargins(-1, 0, -1, 0);
        if (row.dimmed) {
            // Only the text colour changes; the base is kept as it is.
            SetColors(value, value->palette().color(QPalette::Base), kDimmedText);
        }
        // Mouse releases on the box reach eventFilter, which turns a left click into
        // ExplainStatus.
        value->installEventFilter(this);
        m_text1[static_cast<std::size_t>(channel)] = value;
        // Taken after the dimming above, so clearing the doubtful mark restores grey on a dimmed
        // row and the normal colour elsewhere.
        m_valueTextColour[static_cast<std::size_t>(channel)] =
            value->palette().color(QPalette::Text);

        auto* unit = new QLabel(m_frame2);
        unit->setObjectName(ArrayName("Label2", channel));
        unit->setGeometry(FromTwips(lefts.unit, cell.rowTop, 375, 255));
        unit->setFont(controlFont);
        m_label2[static_cast<std::size_t>(channel)] = unit;
    }
    // A value box reaches into the row below; the option buttons must stay clickable.
    for (QRadioButton* option : m_option1) {
        // Raised after all the value boxes exist, because a box created later would otherwise lie
        // on top of the button of the row below it.
        option->raise();
    }
}

Form1::SnapshotControls Form1::snapshotControls() const {
    // Pointers to widgets that this window owns as their parent.
    return {centralWidget(), m_command1, m_text7, m_picture2};
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring the window;
    // only the first show the program makes centres the window and emits firstShown, and
    // m_shownOnce keeps it to once.
    if (!m_shownOnce && !event->spontaneous()) {
        m_shownOnce = true;
        centreOnScreen();
        emit firstShown();
    }
}

// Without a screen the window stays where it is.
void Form1::centreOnScreen() {
    const QScreen* target = screen();
    if (target == nullptr) {
        return;
    }
    QRect frame = frameGeometry();
    // Centres on the available geometry, the part of the screen that panels and task bars leave
    // free.
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

// A left button released while the pointer is still inside a value box explains that channel; a
// release after dragging off the box is ignored. Every event is still passed on, so the box
// handles it as well.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The boxes are distinct widgets, so at most one channel matches watched.
        for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
            QLineEdit* box = m_text1[static_cast<std::size_t>(channel)];
            if (watched == box && mouse->button() == Qt::LeftButton &&
                box->rect().contains(mouse->position().toPoint())) {
                m_logic.ExplainStatus(static_cast<std::int16_t>(channel));
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    // The proposed action is accepted only when at least one local file is dragged; otherwise the
    // event stays ignored and no drop is offered.
    if (!DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void Form1::dropEvent(QDropEvent* event) {
    // The list is built again from the drop's own data, in the order the URLs come.
    const QStringList paths = DroppedFiles(event->mimeData());
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        emit filesDropped(paths);
    }
}

void Form1::appendToText8(const QString& text) {
    // Empty text leaves the document untouched, so no change reaches the decoder.
    if (text.isEmpty()) {
        return;
    }
    QTextCursor end(m_text8->document());
    end.movePosition(QTextCursor::End);
    // Measured before inserting, because the insertion raises the maximum.
    const bool atBottom =
        m_text8->verticalScrollBar()->value() == m_text8->verticalScrollBar()->maximum();
    QString added = text;
    // CRLF is replaced before a lone CR, so that "a\r\nb\rc" becomes "a\nb\nc" and not two line
    // breaks after a.
    added.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    added.replace('\r', '\n');
    // When the last line already holds text, the new text starts on a line of its own.
    if (!end.atBlockStart()) {
        added.prepend('\n');
    }
    // Inside one edit block the document reports the insertion as one change.
    end.beginEditBlock();
    end.insertText(added);
    end.endEditBlock();
    // Follows the new end only when the view was already at the bottom; a reader who scrolled up
    // keeps their place.
    if (atBottom) {
        m_text8->verticalScrollBar()->setValue(m_text8->verticalScrollBar()->maximum());
    }
}

void Form1::setListening(bool listening) {
    // setChecked does not emit triggered, so listenToggled is not raised.
    m_listen->setChecked(listening);
}

void Form1::onText8Changed() {
    // Passes the text as the decoder is to see it, from decoderText, on every change.
    m_logic.Text8Changed(m_text8->decoderText());
}

void Form1::setValueText(int channel, std::string_view text) {
    // An index outside 0..kChannelCount-1 is ignored here and in the other per-channel setters;
    // the getters return an empty string for one.
    if (isChannel(channel)) {
        m_text1[static_cast<std::size_t>(channel)]->setText(FromUtf8(text));
    }
}

void Form1::setValueBackColor(int channel, std::uint32_t bgr) {
    if (isChannel(channel)) {
        QLineEdit* box = m_text1[static_cast<std::size_t>(channel)];
        // Keeps the current text colour, which may be the doubtful orange.
        SetColors(box, FromBgr(bgr), box->palette().color(QPalette::Text));
    }
}

void Form1::setValueToolTip(int channel, std::string_view text) {
    if (isChannel(channel)) {
        m_text1[static_cast<std::size_t>(channel)]->setToolTip(FromUtf8(text));
    }
}

void Form1::setValueDoubtful(int channel, bool doubtful) {
    if (isChannel(channel)) {
        QLineEdit* box = m_text1[static_cast<std::size_t>(channel)];
        // Keeps the base, so a back colour set through setValueBackColor stays; without the
        // doubtful mark the colour recorded at build time comes back.
        SetColors(box, box->palette().color(QPalette::Base),
                  doubtful ? kDoubtfulText : m_valueTextColour[static_cast<std::size_t>(channel)]);
    }
}

void Form1::setPositionText(std::string_view text) {
    m_text2->setText(FromUtf8(text));
}

void Form1::setPositionToolTip(std::string_view text) {
    m_text2->setToolTip(FromUtf8(text));
}

void Form1::setOptionCaption(int channel, std::string_view caption) {
    if (isChannel(channel)) {
        m_option1[static_cast<std::size_t>(channel)]->setText(FromUtf8(caption));
    }
}

std::string Form1::optionCaption(int channel) const {
    // toStdString gives UTF-8, the same encoding the setters read.
    return isChannel(channel) ? m_option1[static_cast<std::size_t>(channel)]->text().toStdString()
                              : std::string();
}

void Form1::setUnitCaption(int channel, std::string_view caption) {
    if (isChannel(channel)) {
        m_label2[static_cast<std::size_t>(channel)]->setText(FromUtf8(caption));
    }
}

std::string Form1::unitCaption(int channel) const {
    return isChannel(channel) ? m_label2[static_cast<std::size_t>(channel)]->text().toStdString()
                              : std::string();
}

void Form1::setChartFrameCaption(std::string_view caption) {
    m_frame1->setTitle(FromUtf8(caption));
}

void Form1::selectOption(int channel) {
    if (!isChannel(channel)) {
        return;
    }
    // setChecked raises no click, and the classic button runs its Click
    // event on every selection, also of the selected button.
    m_option1[static_cast<std::size_t>(channel)]->setChecked(true);
    // Called directly, so a channel chosen by the logic takes the same path as a click on its
    // button.
    m_logic.SelectChannel(static_cast<std::int16_t>(channel));
}

void Form1::clearOption(int channel) {
    if (!isChannel(channel)) {
        return;
    }
    QRadioButton* option = m_option1[static_cast<std::size_t>(channel)];
    // Nothing to do when the button is not checked.
    if (option->isChecked()) {
        // An auto-exclusive button refuses to be cleared while it is the checked one.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}

std::int16_t Form1::scrollValue() const {
    // The range set through setScrollMaximum fits in 16 bits, so the narrowing keeps the value.
    return static_cast<std::int16_t>(m_hscroll1->value());
}

std::int16_t Form1::scrollMaximum() const {
    // The recorded maximum, which may be below 1 while the bar's range is (maximum, 1).
    return m_hscroll1->maximumPosition();
}

void Form1::setScrollMaximum(std::int16_t maximum) {
    // When the new range moves the value, FrameScrollBar emits positionChanged at once, so
    // HScroll1Changed may run inside this call.
    m_hscroll1->setMaximumPosition(maximum);
}

bool Form1::chartChanged(bool accepted) {
    // The chart is told only when the grid accepted the change; the result is passed back
    // unchanged.
    if (accepted) {
        m_chart->seriesChanged();
    }
    return accepted;
}

bool Form1::setChartRowCount(std::int16_t rows) {
    return chartChanged(m_chartGrid.SetRowCount(rows));
}

std::int16_t Form1::chartRowCount() const {
    return m_chartGrid.RowCount();
}

bool Form1::setChartRow(std::int16_t row) {
    // Moving the current cell changes no drawn data, so these two setters send no redraw notice.
    return m_chartGrid.SetCurrentRow(row);
}

bool Form1::setChartColumn(std::int16_t column) {
    return m_chartGrid.SetCurrentColumn(column);
}

bool Form1::setChartData(std::string_view valueText) {
    return chartChanged(m_chartGrid.SetData(valueText));
}

bool Form1::setChartDataDoubtful(bool doubtful) {
    return chartChanged(m_chartGrid.SetDataDoubtful(doubtful));
}

bool Form1::setChartRowLabel(std::string_view label) {
    return chartChanged(m_chartGrid.SetRowLabel(label));
}
