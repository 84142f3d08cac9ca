#pragma once
// The real main window over the simulated logger, with boxes answered and recorded instead of
// shown, an injected clock for the computer and the logger, and a data folder of its own.
//
// The clock stands still unless the test moves it (Advance, or `now` set directly): most
// tests want one fixed moment, the clock tests let time pass between steps.
#include "app/tfmain.h"
#include "common/fakedialogs.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"
#include "views/timetab.h"

#include <QDir>
#include <QFile>
#include <QScreen> // the window's bounds are checked against the screen
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace rof2::test {

inline QDateTime LocalAt(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

inline const QDateTime kNow(QDate(2026, 12, 14), QTime(13, 5, 7, 123));
inline const QString kServiceCode = QStringLiteral("вертюн");
inline const QString kLoggerSerial = QStringLiteral("0000123");

// The logger and the clock a fixture starts with.
struct FixtureSetup {
    bool plugged = true;
    int records = 40;       // measured up to an hour before the start
    QDateTime start = kNow; // the clock at the start
    QString serial;         // the logger's serial number; empty: the simulator's own
    // At its end the fixture closes the window as the user would (shutdown saves the
    // settings) instead of only destroying it.
    bool closeAtEnd = false;
};

// The clock tests' setup: the clock at 10:00, a logger with a serial number of its own, and
// the window closed at the end.
inline FixtureSetup ClockSetup(int records = 40) {
    FixtureSetup s;
    s.records = records;
    s.start = LocalAt(2026, 12, 14, 10, 0, 0);
    s.serial = kLoggerSerial;
    s.closeAtEnd = true;
    return s;
}

struct MainWindowFixture {
    QTemporaryDir dataDir;
    QDateTime now; // the computer's and the logger's clock
    sim::LoggerModel model{[this] { return now; }};
    sim::SimulatedBackend backend;
    int device = -1;
    FakeDialogs dialogs;
    DialogService* realBoxes = nullptr; // when set, the window shows its boxes through this
    std::unique_ptr<TFMain> w;
    int generatedRecords = 0;
    bool closeAtEnd = false;

    explicit MainWindowFixture(bool plugged = true, int records = 40)
        : MainWindowFixture([&] {
              FixtureSetup s;
              s.plugged = plugged;
              s.records = records;
              return s;
          }()) {}

    explicit MainWindowFixture(const FixtureSetup& setup)
        : now(setup.start), closeAtEnd(setup.closeAtEnd) {
        sim::ImageOptions image;
        image.end = now.addSecs(-3600);
        image.records = setup.records;
        image.emptyBlocks = 0;
        generatedRecords = setup.records;
        sim::GenerateImage(model, image);
        model.voltage = 4.0;
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        if (!setup.serial.isEmpty())
            info.serial = setup.serial.toStdString();
        device = backend.AddDevice(info);
        if (!setup.plugged)
            backend.Unplug(device);
    }

    ~MainWindowFixture() {
        if (w && closeAtEnd)
            Close();
    }

    // Writes ROF2.ini before the start.
    void WriteIni(const QString& text) {
        QFile f(QDir(dataDir.path()).filePath("ROF2.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }

    // Starts the window as the command line `args` would, with the demo logger's plug offered
    // in the service tab; `started` tells whether the start-up went through.
    TFMain& Start(const QStringList& args = {}, const QString& serviceCode = kServiceCode) {
        TFMainContext ctx = Context(args, serviceCode);
        ctx.simulator = &backend;
        ctx.simulatedDevice = device;
        w = std::make_unique<TFMain>(ctx);
        if (beforeCreate)
            beforeCreate(*w);
        started = w->FormCreate();
        return *w;
    }

    // Starts the window with the options as the settings file gives them; both automatic
    // actions off unless asked for, so that each test starts from a quiet connection. A
    // settings file already written stays as it is. The start-up must go through.
    TFMain& StartWithOptions(bool service, bool autoSync = false, bool autoRead = false,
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
        w = std::make_unique<TFMain>(
            Context(service ? QStringList{kServiceCode} : QStringList{}, kServiceCode));
        if (!w->FormCreate())
            qFatal("start-up failed");
        started = true;
        return *w;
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

    QString IniText() const {
        QFile f(QDir(dataDir.path()).filePath("ROF2.ini"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    bool started = false;
    QString dataPath; // a data folder of the test's choosing; empty: dataDir
    Rof2Store::FolderMode dataFolderMode = Rof2Store::FolderMode::MustExist;
    // install.ini's Database and TablePassword: the window on a database server.
    QString databaseServer;
    QString tablePassword;
    // Runs between the window's construction and its start-up (hooks a test watches).
    std::function<void(TFMain&)> beforeCreate;
    // The spreadsheet programs the window finds at start-up (none unless a test says so).
    SpreadsheetApps spreadsheets;

private:
    TFMainContext Context(const QStringList& args, const QString& serviceCode) {
        TFMainContext ctx;
        ctx.commandLine = CommandLine::parse(args, serviceCode);
        ctx.dataDir = dataPath.isEmpty() ? dataDir.path() : dataPath;
        ctx.dataFolderMode = dataFolderMode;
        ctx.databaseServer = databaseServer;
        ctx.tablePassword = tablePassword;
        ctx.backend = &backend;
        ctx.dialogs = realBoxes ? realBoxes : &dialogs;
        ctx.now = [this] { return now; };
        ctx.detectSpreadsheets = [this] { return spreadsheets; };
        return ctx;
    }
};

} // namespace rof2::test
