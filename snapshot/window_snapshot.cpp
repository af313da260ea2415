#include "window_snapshot.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include "snapshot_name.h"

namespace vantrel {
namespace {

// Creates the file, so that a file that appeared since its name was found free is never
// replaced; a half-written file of our own is removed.
bool SaveAsNewBmp(const QPixmap& picture, const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    if (picture.save(&file, "BMP") && file.flush()) {
        file.close();
        if (file.error() == QFileDevice::NoError) {
            return true;
        }
    }
    file.remove();
    return false;
}

}  // namespace

void ShowConverterMissingMessage(QWidget* parent) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Error"),
                    QStringLiteral("nconvert.exe not found"), QMessageBox::Ok, parent);
    box.exec();
}

WindowSnapshot::WindowSnapshot(QWidget* clientArea, QWidget* Command1, QLineEdit* Text7,
                               QLabel* Picture2, QObject* parent)
    : QObject(parent),
      m_clientArea(clientArea),
      m_snapshotButton(Command1),
      m_statusLine(Text7),
      m_buffer(Picture2),
      m_today(&QDate::currentDate),
      m_reportConverterMissing(&ShowConverterMissingMessage),
      m_lastSequence(kLastSnapshotSequence) {}

WindowSnapshot::~WindowSnapshot() {
    const auto converters = findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
    for (QProcess* converter : converters) {
        // Its end must not report into a status line that may already be gone.
        converter->disconnect(this);
        if (converter->state() != QProcess::NotRunning) {
            converter->kill();
            converter->waitForFinished();
        }
        delete converter;
    }
}

void WindowSnapshot::PrepareSnapshotBuffer() {
    // A QLabel keeps the pixmap it is given and measures in pixels, so hiding it is all the
    // buffer needs.
    if (m_buffer) {
        m_buffer->hide();
    }
}

void WindowSnapshot::FitSnapshotBuffer() {
    if (m_buffer && m_clientArea) {
        m_buffer->setGeometry(QRect(QPoint(0, 0), m_clientArea->size()));
    }
}

void WindowSnapshot::SaveSnapshot(const QString& imagePath) {
    if (!m_clientArea || !m_buffer || !m_snapshotButton || !m_statusLine) {
        return;
    }
    // Hidden first, so the button is not part of its own picture.
    m_snapshotButton->hide();
    m_buffer->setPixmap(m_clientArea->grab(QRect(QPoint(0, 0), m_buffer->size())));

    const QDate today = m_today();
    const std::optional<QString> freeName = FreeSnapshotFileName(
        imagePath, today,
        [](const QString& path) {
            // A dangling link counts as taken: writing through it would create its target.
            const QFileInfo info(path);
            return info.exists() || info.isSymLink();
        },
        m_lastSequence);
    // With every name taken, the message names the last one, which the user finds on disk.
    const QString bmpName = freeName.value_or(SnapshotFileName(imagePath, today, m_lastSequence));
    if (!freeName || !SaveAsNewBmp(m_buffer->pixmap(), bmpName)) {
        m_statusLine->setText(bmpName + QStringLiteral(" could not be saved"));
        m_snapshotButton->show();
        return;
    }
    m_statusLine->setText(bmpName + QStringLiteral(" saved"));
    StartConverter(bmpName);
    m_snapshotButton->show();
}

void WindowSnapshot::StartConverter(const QString& bmpName) {
    // An argument list, never a shell: a name with blanks stays one argument.
    auto* converter = new QProcess(this);
    converter->setProcessChannelMode(QProcess::ForwardedChannels);
    converter->setProgram(QStringLiteral("nconvert"));  // found on PATH
    converter->setArguments({QStringLiteral("-out"), QStringLiteral("png"),
                             QStringLiteral("-transpcolor"), QStringLiteral("240"),
                             QStringLiteral("240"), QStringLiteral("240"),
                             QStringLiteral("-colors"), QStringLiteral("256"),
                             QStringLiteral("-quiet"), QStringLiteral("-D"), bmpName});
    connect(converter, &QProcess::finished, this,
            [this, converter, bmpName](int exitCode, QProcess::ExitStatus exitStatus) {
                converter->deleteLater();
                ReportConversion(exitCode, exitStatus, bmpName);
            });
    converter->start();
    // Waits only for the program to be found and launched, never for the conversion.
    if (!converter->waitForStarted()) {
        delete converter;
        m_reportConverterMissing(m_clientArea ? m_clientArea->window() : nullptr);
    }
}

void WindowSnapshot::ReportConversion(int exitCode, QProcess::ExitStatus exitStatus,
                                      const QString& bmpName) {
    if (!m_statusLine) {
        return;
    }
    const QString pngName = PngFileName(bmpName);
    // The converter's word is not enough: success means its PNG is really there.
    if (exitStatus == QProcess::NormalExit && exitCode == 0 && QFileInfo::exists(pngName)) {
        m_statusLine->setText(pngName + QStringLiteral(" converted and saved"));
    } else if (QFileInfo::exists(bmpName)) {
        m_statusLine->setText(QStringLiteral("Conversion to PNG failed, ") + bmpName +
                              QStringLiteral(" kept"));
    } else {
        m_statusLine->setText(QStringLiteral("Conversion of ") + bmpName +
                              QStringLiteral(" to PNG failed"));
    }
}

}  // namespace vantrel
