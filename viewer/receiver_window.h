// The receiver window: what the decoder hears, as it hears it. A waterfall
// of the band with the followed signals marked, the input level, the lines
// decoded so far, and the progress of a recording being opened with a way to
// cancel it. It only shows; the window program's wiring feeds it.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "receiver_feed.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class WaterfallView;

class ReceiverWindow : public QWidget {
    Q_OBJECT

public:
    // Lines kept in its list; Text8 keeps them all.
    static constexpr int kMostLines = 2000;
    static constexpr float kLowestLevelDbfs = -90;

    explicit ReceiverWindow(QWidget* parent = nullptr);

    WaterfallView* waterfall() const { return m_waterfall; }

    void addSpectrumRow(const vantrel::cw::SpectrumRow& row);
    void setFollowedSignals(const QList<vantrel::cw::FollowedSignal>& followed);
    void setInputLevel(float dbfs);
    void appendLine(const QString& timedLine);
    // What is being decoded, e.g. "Listening to Monitor of Null Output".
    void setSourceText(const QString& text);

    // The progress bar and Cancel, while a recording decodes.
    void showProgress(const QString& fileName);
    void setProgress(double fraction);
    void hideProgress();

signals:
    void cancelRequested();

private:
    WaterfallView* m_waterfall;
    QLabel* m_source;
    QProgressBar* m_level;
    QPlainTextEdit* m_lines;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
};
