#pragma once
// The real main window over the simulated logger, with boxes answered and
// counted instead of shown, a fixed clock and a data folder of its own.
#include "app/tfmain.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"
#include "views/dialogservice.h"

#include <QDir>
#include <QScreen> // the window's bounds are checked against the screen
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace rof2::test {

struct Box {
    QString caption;
    QString text;
    DialogService::Icon icon;
    QString details; // the reason shown under the text, if any
};

class RecordingDialogs : public DialogService {
public:
    void Message(const QString& caption, const QString& text, Icon icon) override {
        boxes.push_back({caption, text, icon, QString()});
    }
    void MessageWithDetails(const QString& caption, const QString& text, const QString& details,
                            Icon icon) override {
        boxes.push_back({caption, text, icon, details});
    }
    bool Question(const QString& caption, const QString& text) override {
        questions << caption + "|" + text;
        return answer;
    }
    void Beep() override { ++beeps; }

    std::vector<Box> boxes;
    QStringList questions;
    bool answer = true;
    int beeps = 0;
};

inline const QDateTime kNow(QDate(2026, 12, 14), QTime(13, 5, 7, 123));

struct MainWindowFixture {
    QTemporaryDir dataDir;
    sim::LoggerModel model{[] { return kNow; }};
    sim::SimulatedBackend backend;
    int device = -1;
    RecordingDialogs dialogs;
    DialogService* realBoxes = nullptr; // when set, the window shows its boxes through this
    std::unique_ptr<TFMain> w;
    int generatedRecords = 0;

    explicit MainWindowFixture(bool plugged = true, int records = 40) {
        sim::ImageOptions image;
        image.end = kNow.addSecs(-3600);
        image.records = records;
        image.emptyBlocks = 0;
        generatedRecords = records;
        sim::GenerateImage(model, image);
        model.voltage = 4.0;
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        device = backend.AddDevice(info);
        if (!plugged)
            backend.Unplug(device);
    }

    // Writes ROF2.ini before the start.
    void WriteIni(const QString& text) {
        QFile f(QDir(dataDir.path()).filePath("ROF2.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }

    TFMain& Start(const QStringList& args = {}, const QString& serviceCode = "вертюн") {
        TFMainContext ctx;
        ctx.commandLine = CommandLine::parse(args, serviceCode);
        ctx.dataDir = dataPath.isEmpty() ? dataDir.path() : dataPath;
        ctx.backend = &backend;
        ctx.dialogs = realBoxes ? realBoxes : &dialogs;
        ctx.now = [] { return kNow; };
        ctx.simulator = &backend;
        ctx.simulatedDevice = device;
        w = std::make_unique<TFMain>(ctx);
        if (beforeCreate)
            beforeCreate(*w);
        started = w->FormCreate();
        return *w;
    }

    void Unplug() {
        backend.Unplug(device);
        w->OnUsbEvent(kEventRemoveComplete);
    }
    void Replug() {
        backend.Replug(device);
        w->OnUsbEvent(kEventArrival);
    }

    QString IniText() const {
        QFile f(QDir(dataDir.path()).filePath("ROF2.ini"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    bool started = false;
    QString dataPath; // a data folder of the test's choosing; empty: dataDir
    // Runs between the window's construction and its start-up (hooks a test watches).
    std::function<void(TFMain&)> beforeCreate;
};

} // namespace rof2::test
