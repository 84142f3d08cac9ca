#pragma once
// The real main window over the simulated logger for the clock and clearing
// tests: boxes and questions answered and recorded, one injected clock for the
// computer and the logger, and a data folder of its own.
#include "app/tfmain.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"
#include "views/dialogservice.h"
#include "views/timetab.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace rof2::test {

class AnsweringDialogs : public DialogService {
public:
    struct Asked {
        QString caption;
        QString text;
        bool exclamation;
    };
    void Message(const QString& caption, const QString& text, Icon) override {
        messages << caption + QLatin1Char('|') + text;
    }
    bool Question(const QString& caption, const QString& text) override {
        asked.push_back({caption, text, false});
        return answer;
    }
    bool Confirm(const QString& caption, const QString& text) override {
        asked.push_back({caption, text, true});
        return answer;
    }
    void Beep() override { ++beeps; }

    QStringList messages;
    std::vector<Asked> asked;
    bool answer = true;
    int beeps = 0;
};

inline QDateTime LocalAt(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

inline const QString kServiceCode = QStringLiteral("вертюн");
inline const QString kLoggerSerial = QStringLiteral("0000123");

struct ClockWindow {
    QTemporaryDir dataDir;
    QDateTime now = LocalAt(2026, 12, 14, 10, 0, 0);
    sim::LoggerModel model{[this] { return now; }};
    sim::SimulatedBackend backend;
    int device = -1;
    AnsweringDialogs dialogs;
    std::unique_ptr<TFMain> w;

    explicit ClockWindow(int records = 40) {
        sim::ImageOptions image;
        image.end = now.addSecs(-3600);
        image.records = records;
        image.emptyBlocks = 0;
        sim::GenerateImage(model, image);
        model.voltage = 4.0;
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        info.serial = kLoggerSerial.toStdString();
        device = backend.AddDevice(info);
    }

    // The options as the settings file gives them; both automatic actions off
    // unless asked for, so that each test starts from a quiet connection.
    TFMain& Start(bool service, bool autoSync = false, bool autoRead = false,
                  const QString& moreOptions = {}) {
        QFile ini(QDir(dataDir.path()).filePath(QStringLiteral("ROF2.ini")));
        if (!ini.exists() && ini.open(QIODevice::WriteOnly)) {
            ini.write(QStringLiteral("[Options]\nAutoSynchr=%1\nAutoRead=%2\n%3")
                          .arg(int(autoSync))
                          .arg(int(autoRead))
                          .arg(moreOptions)
                          .toUtf8());
            ini.close();
        }
        TFMainContext ctx;
        ctx.commandLine =
            CommandLine::parse(service ? QStringList{kServiceCode} : QStringList{}, kServiceCode);
        ctx.dataDir = dataDir.path();
        ctx.backend = &backend;
        ctx.dialogs = &dialogs;
        ctx.now = [this] { return now; };
        w = std::make_unique<TFMain>(ctx);
        if (!w->FormCreate())
            qFatal("start-up failed");
        return *w;
    }

    ~ClockWindow() {
        if (w)
            Close();
    }

    TimeTab& Tab() const { return *w->TimeControls(); }
    void Advance(qint64 seconds) { now = now.addSecs(seconds); }

    void Unplug() {
        backend.Unplug(device);
        w->OnUsbEvent(kEventRemoveComplete);
    }
    void Replug() {
        backend.Replug(device);
        w->OnUsbEvent(kEventArrival);
    }
    // Closes the window as the user would (shutdown saves the settings).
    void Close() {
        w->close();
        w.reset();
    }
};

} // namespace rof2::test
