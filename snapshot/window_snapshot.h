// Saves a picture of the main window's client area as a dated BMP file and has the outside
// converter `nconvert` turn it into a PNG.
//
// The window stays responsive: the converter runs beside the program and only its end is
// reported in the status line. This layer never ends the program and never overwrites a file:
// when every name of the day is taken, saving fails like any other failed write. The one
// message box it shows is for a converter that cannot be started.
#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

namespace vantrel {

// The message shown when the converter cannot be started; waits until the user closes it.
void ShowConverterMissingMessage(QWidget* parent);

class WindowSnapshot : public QObject {
    Q_OBJECT

public:
    using DateSource = std::function<QDate()>;
    using ConverterMissingReport = std::function<void(QWidget* window)>;

    // `clientArea` is the window below its menu bar; `Picture2` is a child of it that serves as
    // the hidden buffer and keeps the last snapshot as its pixmap.
    WindowSnapshot(QWidget* clientArea, QWidget* Command1, QLineEdit* Text7, QLabel* Picture2,
                   QObject* parent = nullptr);
    // Ends conversions still running, so that no process outlives its window unwatched.
    ~WindowSnapshot() override;

    // Seams for tests; the defaults are the local date, ShowConverterMissingMessage and
    // kLastSnapshotSequence.
    void setDateSource(DateSource today) { m_today = std::move(today); }
    void setConverterMissingReport(ConverterMissingReport report) {
        m_reportConverterMissing = std::move(report);
    }
    void setLastSequence(int lastSequence) { m_lastSequence = lastSequence; }

    void PrepareSnapshotBuffer();
    // Run when the window gets its size.
    void FitSnapshotBuffer();
    // `imagePath` is the prefix of the file name, used unchanged.
    void SaveSnapshot(const QString& imagePath);

private:
    void StartConverter(const QString& bmpName);
    void ReportConversion(int exitCode, QProcess::ExitStatus exitStatus, const QString& bmpName);

    QPointer<QWidget> m_clientArea;
    QPointer<QWidget> m_snapshotButton;
    QPointer<QLineEdit> m_statusLine;
    QPointer<QLabel> m_buffer;
    DateSource m_today;
    ConverterMissingReport m_reportConverterMissing;
    int m_lastSequence;
};

}  // namespace vantrel
