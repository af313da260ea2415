/*
 * Builds a window of its own that stacks a source label and an input meter, the waterfall, a
 * read-only log of decoded lines, and a progress bar with Cancel. The public setters only forward
 * values to these child widgets, and a Cancel click is passed on as cancelRequested. The progress
 * row starts hidden: showProgress resets and shows it, setProgress moves it, and hideProgress
 * hides it again.
 */
#include "receiver_window.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "waterfall_view.h"

ReceiverWindow::ReceiverWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_waterfall(new WaterfallView(this)),
      m_source(new QLabel(this)),
      m_level(new QProgressBar(this)),
      m_lines(new QPlainTextEdit(this)),
      m_progress(new QProgressBar(this)),
      m_cancel(new QPushButton("Cancel", this)) {
    setObjectName("ReceiverWindow");
    setWindowTitle("Receiver - VantrelSat-1 CW Telemetry");

    m_source->setObjectName("ReceiverSource");
    m_level->setObjectName("InputLevel");
    m_level->setRange(int(kLowestLevelDbfs), 0);
    // Starting at the bottom of the range shows an empty meter until the first level arrives; %v
    // writes the whole dBFS value.
    m_level->setValue(int(kLowestLevelDbfs));
    m_level->setFormat("input %v dBFS");
    m_level->setMinimumWidth(170);
    m_level->setMaximumWidth(220);
    auto* top = new QHBoxLayout;
    top->addWidget(m_source, 1);
    top->addWidget(m_level);

    m_lines->setObjectName("ReceiverLines");
    m_lines->setReadOnly(true);
    // Once more than kMostLines lines are held, the oldest are dropped, so a long session keeps a
    // bounded log.
    m_lines->setMaximumBlockCount(kMostLines);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_lines->setMinimumHeight(110);

    m_progress->setObjectName("DecodeProgress");
    // Thousandths of the whole: setProgress scales its fraction by 1000, while %p still shows a
    // percentage.
    m_progress->setRange(0, 1000);
    m_cancel->setObjectName("CancelDecoding");
    connect(m_cancel, &QPushButton::clicked, this, &ReceiverWindow::cancelRequested);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // Stretch 3 against 1 gives the waterfall three quarters of the height left over by the top
    // and bottom rows.
    layout->addWidget(m_waterfall, 3);
    layout->addWidget(m_lines, 1);
    layout->addLayout(bottom);
    hideProgress();
    resize(720, 520);
}

void ReceiverWindow::addSpectrumRow(const vantrel::cw::SpectrumRow& row) {
    m_waterfall->addRow(row);
}

void ReceiverWindow::setFollowedSignals(const QList<vantrel::cw::FollowedSignal>& followed) {
    m_waterfall->setFollowedSignals(followed);
}

void ReceiverWindow::setInputLevel(float dbfs) {
    // Rounded to whole dB, then held to the meter's range: -123.4 gives -90 and 3.2 gives 0.
    m_level->setValue(std::clamp(int(std::lround(dbfs)), int(kLowestLevelDbfs), 0));
}

void ReceiverWindow::appendLine(const QString& timedLine) {
    // The timed form separates its fields by tabs; blanks read better here.
    QString shown = timedLine;
    shown.replace('\t', QStringLiteral("  "));
    m_lines->appendPlainText(shown);
}

void ReceiverWindow::setSourceText(const QString& text) {
    m_source->setText(text);
}

void ReceiverWindow::showProgress(const QString& fileName) {
    m_progress->setValue(0);
    // Only the file's own name is shown, so a path ending in pass.wav starts as "pass.wav: 0%".
    m_progress->setFormat(QStringLiteral("%1: %p%").arg(QFileInfo(fileName).fileName()));
    m_progress->show();
    m_cancel->show();
}

void ReceiverWindow::setProgress(double fraction) {
    // The fraction is clamped to 0..1 before scaling, so 0.4567 becomes 457 of 1000 and 1.3
    // becomes 1000.
    m_progress->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
}

void ReceiverWindow::hideProgress() {
    m_progress->hide();
    m_cancel->hide();
}
