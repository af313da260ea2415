/*
 * Connects Form1's open, drop, listen and receiver requests to the work they start. Paths queue in
 * m_toOpen and are taken one at a time. Logs are read straight into Text8, and a recording goes to
 * RecordingWorker; the queue resumes only when that worker's finished signal arrives. Lines from
 * either feed reach the receiver window at once and reach Text8 through m_pendingLines, which a
 * single-shot timer flushes, or each live line flushes. Listening passes through an input dialog
 * and the preferences file before LiveInput starts.
 */
#include "receiver_wiring.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMediaDevices>
#include <QMessageBox>
#include <QVBoxLayout>
#include <utility>

#include "form1.h"
#include "live_input.h"
#include "recording_worker.h"
#include "source_kind.h"
#include "user_preferences.h"

namespace vantrel {

// The window is the QObject parent, so this object is deleted with it. The worker and live input
// are children of this object, while the receiver window belongs to the unique_ptr.
ReceiverWiring::ReceiverWiring(Form1& window, std::string preferencesPath)
    : QObject(&window),
      m_window(window),
      m_preferencesPath(std::move(preferencesPath)),
      m_receiver(std::make_unique<ReceiverWindow>()),
      m_recording(new RecordingWorker(this)),
      m_live(new LiveInput(this)) {
    // Single-shot: the first line of a batch starts it, and it fires once, 100 milliseconds later.
    m_flush.setSingleShot(true);
    m_flush.setInterval(kLineBatchMilliseconds);
    connect(&m_flush, &QTimer::timeout, this, &ReceiverWiring::flushLines);
    // m_live must already exist, since connectFeed compares each feed with m_live's feed.
    connectFeed(m_recording->feed());
    connectFeed(m_live->feed());

    connect(m_recording, &RecordingWorker::progressed, m_receiver.get(),
            &ReceiverWindow::setProgress);
    connect(m_recording, &RecordingWorker::finished, this, &ReceiverWiring::onRecordingFinished);
    connect(m_receiver.get(), &ReceiverWindow::cancelRequested, this,
            &ReceiverWiring::cancelDecoding);
    connect(m_live, &LiveInput::started, this, [this](const QString& description) {
        m_receiver->setSourceText(QStringLiteral("Listening to %1").arg(description));
    });
    connect(m_live, &LiveInput::stopped, this, &ReceiverWiring::onListeningStopped);

    connect(&m_window, &Form1::openRequested, this, [this] {
        openFiles(QFileDialog::getOpenFileNames(
            &m_window, "Open", QString(),
            "Logs and recordings (*.txt *.log *.wav *.flac *.ogg *.oga *.opus *.mp3);;"
            "All files (*)"));
    });
    connect(&m_window, &Form1::filesDropped, this, &ReceiverWiring::openFiles);
    connect(&m_window, &Form1::listenToggled, this, &ReceiverWiring::onListenToggled);
    connect(&m_window, &Form1::receiverRequested, this, &ReceiverWiring::showReceiver);
}

ReceiverWiring::~ReceiverWiring() = default;

void ReceiverWiring::connectFeed(ReceiverFeed* feed) {
    ReceiverWindow* receiver = m_receiver.get();
    connect(feed, &ReceiverFeed::lineReady, this, &ReceiverWiring::lineReady);
    // This is connected after lineReady, and Qt calls slots in connection order. Each live line is
    // therefore already pending when flushLines runs, and it reaches Text8 at once; recording
    // lines wait for the timer.
    if (feed == m_live->feed()) {
        // Live lines come seconds apart, and a beacon's frame is due at once.
        connect(feed, &ReceiverFeed::lineReady, this, &ReceiverWiring::flushLines);
    }
    connect(feed, &ReceiverFeed::spectrumRowReady, receiver, &ReceiverWindow::addSpectrumRow);
    connect(feed, &ReceiverFeed::signalsChanged, receiver, &ReceiverWindow::setFollowedSignals);
    connect(feed, &ReceiverFeed::inputLevelChanged, receiver, &ReceiverWindow::setInputLevel);
}

bool ReceiverWiring::isDecoding() const {
    return m_recording->isRunning();
}

bool ReceiverWiring::isListening() const {
    return m_live->isListening();
}

void ReceiverWiring::openFiles(const QStringList& paths) {
    m_toOpen.append(paths);
    // While a recording decodes, the new paths only wait; onRecordingFinished carries on through
    // the queue.
    if (!isDecoding()) {
        openNext();
    }
}

// Logs are handled inside the loop; a recording starts and returns, leaving the rest queued. With
// a.log, b.wav and c.txt queued, a.log opens and b.wav starts. When b.wav finishes, c.txt opens,
// and openingFinished follows.
void ReceiverWiring::openNext() {
    while (!m_toOpen.isEmpty()) {
        const QString path = m_toOpen.takeFirst();
        const SourceSniff sniff = SniffSource(QFile::encodeName(path).toStdString());
        if (sniff.kind == SourceKind::Log) {
            openLog(path);
        } else if (sniff.kind == SourceKind::Recording) {
            showReceiver();
            m_receiver->setSourceText(QStringLiteral("Decoding %1").arg(path));
            m_receiver->showProgress(path);
            m_recording->start(path);
            return;
        } else {
            showMessage(QStringLiteral("Cannot open %1: %2")
                            .arg(path, QString::fromStdString(sniff.error)));
        }
    }
    emit openingFinished();
}

void ReceiverWiring::openLog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
        return;
    }
    // The decoder reads UTF-8; a log in another 8-bit encoding keeps its
    // ASCII, which is all a beacon needs.
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    // Falls back to Latin-1 only when UTF-8 decoding produced replacement characters that the raw
    // bytes do not already hold as the sequence checked here. Latin-1 turns each byte into one
    // character, so no byte is dropped.
    if (text.contains(QChar::ReplacementCharacter) && !bytes.contains("\xEF\xBF\xBD")) {
        text = QString::fromLatin1(bytes);
    }
    m_window.appendToText8(text);
}

void ReceiverWiring::onRecordingFinished(const QString& path, const QString& error,
                                         bool cancelled) {
    // Lines still pending from the recording reach Text8 before any message or the next file.
    flushLines();
    m_receiver->hideProgress();
    m_receiver->setSourceText(cancelled ? QStringLiteral("Cancelled %1").arg(path)
                                        : QStringLiteral("Decoded %1").arg(path));
    if (!error.isEmpty()) {
        showMessage(
            QStringLiteral("%1: %2. The frames decoded before that are kept.").arg(path, error));
    }
    if (cancelled) {
        // A cancel drops the rest of the queue, so openNext below only emits openingFinished.
        m_toOpen.clear();
    }
    openNext();
}

void ReceiverWiring::cancelDecoding() {
    m_recording->cancel();
}

void ReceiverWiring::lineReady(const QString& timedLine) {
    m_receiver->appendLine(timedLine);
    m_pendingLines += timedLine;
    m_pendingLines += '\n';
    // The timer is not restarted by later lines, so a batch waits at most 100 milliseconds: lines
    // at 0, 30 and 60 milliseconds all reach Text8 at 100.
    if (!m_flush.isActive()) {
        m_flush.start();
    }
}

void ReceiverWiring::flushLines() {
    // Stopping the timer keeps a flush made directly, for live lines or at the end, from being
    // followed by an empty one.
    m_flush.stop();
    if (!m_pendingLines.isEmpty()) {
        // std::exchange empties the pending text as it hands it over, so each line is added once.
        m_window.appendToText8(std::exchange(m_pendingLines, QString()));
    }
}

void ReceiverWiring::showReceiver() {
    m_receiver->show();
    m_receiver->raise();
}

void ReceiverWiring::showMessage(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, m_window.windowTitle(), text, QMessageBox::Ok,
                                &m_window);
    box->setObjectName("DecodeMessage");
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not block, so messageShown is emitted while the box is still on screen; the box
    // deletes itself when dismissed.
    box->open();
    emit messageShown(text);
}

}  // namespace vantrel

namespace vantrel {

void ReceiverWiring::onListenToggled(bool listen) {
    if (listen) {
        chooseInputAndListen();
    } else {
        stopListening();
    }
}

// A small dialog with the inputs, the remembered one chosen; OK listens and
// remembers the choice.
void ReceiverWiring::chooseInputAndListen() {
    auto* dialog = new QDialog(&m_window);
    dialog->setObjectName("InputDeviceDialog");
    dialog->setWindowTitle("Listen");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* inputs = new QComboBox(dialog);
    inputs->setObjectName("InputDevice");
    // The default entry carries an empty id. It stays chosen when no input's id matches the
    // remembered one.
    inputs->addItem("The system's default input", QString());
    const std::string remembered = ReadUserPreferences(m_preferencesPath).inputDevice;
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        const QString id = QString::fromUtf8(input.id());
        inputs->addItem(input.description(), id);
        if (id.toStdString() == remembered) {
            inputs->setCurrentIndex(inputs->count() - 1);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel("Sound input to decode:", dialog));
    layout->addWidget(inputs);
    layout->addWidget(buttons);
    connect(dialog, &QDialog::finished, this, [this, inputs](int result) {
        // On Cancel, the window's listen toggle goes back to the real state, since the user may
        // have switched it on.
        if (result != QDialog::Accepted) {
            m_window.setListening(isListening());
            return;
        }
        UserPreferences preferences = ReadUserPreferences(m_preferencesPath);
        preferences.inputDevice = inputs->currentData().toString().toStdString();
        WriteUserPreferences(m_preferencesPath, preferences);
        // The default entry gives an empty id, which startListening passes on as an empty name.
        startListening(QString::fromStdString(preferences.inputDevice));
    });
    dialog->open();
}

void ReceiverWiring::startListening(const QString& device) {
    // An empty argument falls back to the remembered input, which may itself be empty.
    const QString name =
        device.isEmpty()
            ? QString::fromStdString(ReadUserPreferences(m_preferencesPath).inputDevice)
            : device;
    QAudioDevice input = FindAudioInput(name);
    if (input.isNull()) {
        // The toggle is switched off and the message tells an empty name from an unknown one.
        m_window.setListening(false);
        showMessage(name.isEmpty() ? QStringLiteral("There is no sound input to listen to.")
                                   : QStringLiteral("There is no sound input \"%1\".").arg(name));
        return;
    }
    m_window.setListening(true);
    showReceiver();
    m_receiver->setSourceText(QStringLiteral("Opening %1").arg(input.description()));
    m_live->start(input);
}

void ReceiverWiring::stopListening() {
    m_live->stop();
}

void ReceiverWiring::onListeningStopped(const QString& error) {
    // Lines heard before the stop reach Text8 before the toggle and status change.
    flushLines();
    m_window.setListening(false);
    m_receiver->setSourceText(QStringLiteral("Not listening"));
    if (!error.isEmpty()) {
        showMessage(
            QStringLiteral("Listening stopped: %1. The frames heard before are kept.").arg(error));
    }
}

}  // namespace vantrel
