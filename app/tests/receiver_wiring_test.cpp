// Open and Listen end to end: files through the wiring into Text8 and the
// frames, with the receiver window, its progress and the messages.
#include "receiver_wiring.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "form1.h"
#include "user_preferences.h"

namespace {

const QString kPass = QStringLiteral(VANTREL_EXAMPLES_DIR "/pass.ogg");
const QString kBeacons = QStringLiteral(VANTREL_EXAMPLES_DIR "/beacons.txt");
// Decoding the example takes well under a second; the margin is for a loaded machine.
constexpr int kDecodeTimeoutMs = 60000;

// Each test gets a fresh form, and a wiring whose preferences file lives in the test's own
// temporary folder, so no test reads what an earlier one saved.
class ReceiverWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_form = std::make_unique<Form1>();
        // Owned by the form, so resetting m_form also destroys the wiring; the fixture never
        // deletes it.
        m_wiring = new vantrel::ReceiverWiring(*m_form,
                                               m_folder.filePath("preferences.ini").toStdString());
    }

    QString positionText() const { return m_form->findChild<QLineEdit*>("Text2")->text(); }
    QString text8() const { return m_form->findChild<QPlainTextEdit*>("Text8")->toPlainText(); }
    QProgressBar* progress() const {
        return m_wiring->receiverWindow()->findChild<QProgressBar*>("DecodeProgress");
    }
    // The signal may already have fired before the wait begins. Checking count first keeps wait()
    // from sitting out the whole timeout for a signal that has already come.
    bool waitUntilOpened(QSignalSpy& done) {
        return done.count() > 0 || done.wait(kDecodeTimeoutMs);
    }
    QString path(const char* name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
    std::unique_ptr<Form1> m_form;
    vantrel::ReceiverWiring* m_wiring = nullptr;  // a child of the form
};

// ASSERT_TRUE in a void helper only returns from the helper, so a failed open leaves the test
// running without the file.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// rate is handed back so that a copy can be written at the example's own sample rate. The buffer
// holds one float per frame.
std::vector<float> ReadSamples(const QString& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    rate = info.samplerate;
    return samples;
}

// The example pass played `times` times in a row, as one WAV file.
void WriteRepeatedPass(const QString& path, int times) {
    int rate = 0;
    const std::vector<float> pass = ReadSamples(kPass, rate);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    // Mono 16-bit PCM: each sample takes two bytes, which the cut test below counts on.
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    for (int i = 0; i < times; ++i) {
        sf_writef_float(file, pass.data(), sf_count_t(pass.size()));
    }
    sf_close(file);
}

TEST_F(ReceiverWiringTest, OpeningTheExampleRecordingShowsItsThreeFrames) {
    QSignalSpy done(m_wiring, &vantrel::ReceiverWiring::openingFinished);
    QSignalSpy messages(m_wiring, &vantrel::ReceiverWiring::messageShown);
    m_wiring->openFiles({kPass});

    // openFiles returns before decoding ends; the receiver window and its progress bar are already
    // shown by then.
    EXPECT_TRUE(m_wiring->receiverWindow()->isVisible());
    EXPECT_TRUE(progress()->isVisible());
    ASSERT_TRUE(waitUntilOpened(done));
    EXPECT_EQ(positionText(), "#1 / 3");
    EXPECT_EQ(messages.count(), 0);
    // The bar is hidden again once opening has finished.
    EXPECT_FALSE(progress()->isVisible());
    // Each line travels with its time, SNR and tone.
    const QStringList lines = text8().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    for (const QString& line : lines) {
        EXPECT_EQ(line.count('\t'), 3) << line.toStdString();
    }
    const auto* receiverLines =
        m_wiring->receiverWindow()->findChild<QPlainTextEdit*>("ReceiverLines");
    // The receiver window keeps one block per line added to Text8.
    EXPECT_EQ(receiverLines->blockCount(), lines.size());
}

TEST_F(ReceiverWiringTest, OpeningALogPastesItsTextBehindWhatIsThere) {
    m_form->appendToText8("typed by hand");
    QSignalSpy done(m_wiring, &vantrel::ReceiverWiring::openingFinished);
    m_wiring->openFiles({kBeacons});
    ASSERT_TRUE(waitUntilOpened(done));

    QFile log(kBeacons);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QString expected = "typed by hand\n" + QString::fromUtf8(log.readAll());
    // The log is read raw here, while Text8 holds plain text; its CRLF line ends are compared as
    // single line feeds.
    expected.replace("\r\n", "\n");
    EXPECT_EQ(text8(), expected);
    EXPECT_TRUE(positionText().startsWith("#1 / "));
    // A text log is pasted straight into Text8, so the receiver window is never shown.
    EXPECT_FALSE(m_wiring->receiverWindow()->isVisible());
}

TEST_F(ReceiverWiringTest, FilesOpenInTurnAndEachFaultIsTold) {
    // The length is given because the bytes include NULs, which would otherwise end the array
    // early. Ten bytes that are neither text nor sound.
    WriteFile(path("binary.dat"), QByteArray("\x7f"
                                             "ELF\x02\x01\x01\x00\x00\x00",
                                             10));
    QSignalSpy done(m_wiring, &vantrel::ReceiverWiring::openingFinished);
    QSignalSpy messages(m_wiring, &vantrel::ReceiverWiring::messageShown);
    m_wiring->openFiles({path("binary.dat"), path("missing.txt"), kBeacons});
    ASSERT_TRUE(waitUntilOpened(done));

    // One message for the unreadable binary and one for the missing file; the log that follows
    // them adds none.
    ASSERT_EQ(messages.count(), 2);
    const QString neither = messages.at(0).at(0).toString();
    EXPECT_TRUE(neither.contains(path("binary.dat"))) << neither.toStdString();
    EXPECT_TRUE(neither.contains("neither a text log nor a recording")) << neither.toStdString();
    EXPECT_TRUE(messages.at(1).at(0).toString().contains(path("missing.txt")));
    EXPECT_TRUE(m_form->findChild<QMessageBox*>("DecodeMessage") != nullptr);
    // The log after them is still opened.
    EXPECT_TRUE(positionText().startsWith("#1 / "));
}

// The first two beacons lie in the first two thirds of the example.
TEST_F(ReceiverWiringTest, ADamagedRecordingIsToldAndKeepsTheFramesBeforeTheDamage) {
    int rate = 0;
    const std::vector<float> pass = ReadSamples(kPass, rate);
    WriteRepeatedPass(path("whole.wav"), 1);
    QFile whole(path("whole.wav"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Keeps the header and three quarters of the 16-bit samples. With 1,000,000 samples that is 44
    // + 1,500,000 bytes. This is past two thirds of the pass, so the third beacon is lost but the
    // first two are decoded.
    WriteFile(path("cut.wav"), bytes.left(44 + qsizetype(pass.size()) * 2 * 3 / 4));

    QSignalSpy done(m_wiring, &vantrel::ReceiverWiring::openingFinished);
    QSignalSpy messages(m_wiring, &vantrel::ReceiverWiring::messageShown);
    m_wiring->openFiles({path("cut.wav")});
    ASSERT_TRUE(waitUntilOpened(done));

    ASSERT_EQ(messages.count(), 1);
    const QString message = messages.at(0).at(0).toString();
    EXPECT_TRUE(message.contains(path("cut.wav"))) << message.toStdString();
    EXPECT_TRUE(message.contains("truncated")) << message.toStdString();
    EXPECT_EQ(positionText(), "#1 / 2");
}

TEST_F(ReceiverWiringTest, CancelKeepsWhatWasDecodedAndSaysNothing) {
    // Sixty passes in a row take long enough to decode that Cancel is pressed while decoding still
    // runs.
    WriteRepeatedPass(path("long.wav"), 60);
    QSignalSpy done(m_wiring, &vantrel::ReceiverWiring::openingFinished);
    QSignalSpy messages(m_wiring, &vantrel::ReceiverWiring::messageShown);
    m_wiring->openFiles({path("long.wav"), kBeacons});
    // Waits for the first frame rather than for the end, so the click lands mid-decode.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return positionText().startsWith("#1 / "); }, kDecodeTimeoutMs));
    auto* cancel = m_wiring->receiverWindow()->findChild<QPushButton*>("CancelDecoding");
    ASSERT_TRUE(cancel->isVisible());
    cancel->click();
    // Cancelling still ends with openingFinished.
    ASSERT_TRUE(waitUntilOpened(done));

    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(m_wiring->isDecoding());
    const int frames = positionText().section('/', 1).trimmed().toInt();
    EXPECT_GE(frames, 1);
    EXPECT_LT(frames, 180);  // all 60 passes hold 180 beacons
    // A cancel drops the files still waiting to be opened.
    EXPECT_FALSE(text8().contains("RST 579 579 TU"));
}

TEST_F(ReceiverWiringTest, ListeningToAnInputThatIsNotThereIsToldAndStopsAtOnce) {
    QSignalSpy messages(m_wiring, &vantrel::ReceiverWiring::messageShown);
    // The check follows at once with no wait, so the failure has to be reported within this call.
    m_wiring->startListening("no such input");

    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(0).toString().contains("no such input"));
    EXPECT_FALSE(m_wiring->isListening());
    EXPECT_FALSE(m_form->findChild<QAction*>("MenuFileListen")->isChecked());
}

}  // namespace
