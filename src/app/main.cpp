// The program: command line, one instance per user, the main window.
#include "app/appsetup.h"
#include "app/commandline.h"
#include "app/firstpaint.h"
#include "app/signalbridge.h"
#include "app/singleinstance.h"
#include "app/tfmain.h"
#include "database/rof2store.h"
#include "device/libusbbackend.h"
#include "device/usbwatcher.h"
#include "operations/statustext.h"
#include "settings/installsettings.h"
#include "simulator/demologger.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"
#include "views/dialogservice.h"
#include "views/textpane.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace rof2;

namespace {

// A start that cannot go on: the reason on the terminal and in a box (answered by itself
// when a termination signal comes while it is open); the program ends as failed.
int RefuseStart(const QString& text, SignalBridge& termination) {
    std::fprintf(stderr, "rof2-service: %s\n",
                 qUtf8Printable(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    WidgetDialogService box;
    QObject::connect(&termination, &SignalBridge::TerminationRequested, qApp,
                     [&box] { box.AnswerAllByDefault(); });
    box.Message(kProgramTitle, text, DialogService::Icon::Warning);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const InstallSettings install = InstallSettings::load();
    const CommandLine cmd =
        CommandLine::parse(CommandLine::fromArgv(argc, argv), install.serviceAccessCode());
    if (!cmd.ok()) {
        std::fprintf(stderr, "rof2-service: %s\n", qUtf8Printable(cmd.error));
        return 2;
    }
    if (cmd.help) {
        std::fputs(qUtf8Printable(CommandLine::usage(QStringLiteral("rof2-service"))), stdout);
        return 0;
    }
    if (cmd.version) {
        std::fputs(qUtf8Printable(CommandLine::versionText(QStringLiteral("rof2-service"),
                                                           QStringLiteral(ROF2_VERSION))),
                   stdout);
        return 0;
    }

    QApplication app(argc, argv);
    SetUpApplication(app);
    // From here on SIGTERM and SIGINT only ask the window to close; a request
    // during start-up waits for it to end.
    SignalBridge termination;

    const Rof2Store::DataFolder folder =
        Rof2Store::ResolveDataFolder(cmd.dataDir, install.dataDir());
    // Installation settings this account may not read leave the data folder of the PC
    // unknown: the program stops rather than work with a database of its own.
    if (install.unreadable() && folder.mode == Rof2Store::FolderMode::PerUser) {
        const QString text = install.closedMessage();
        return RefuseStart(text, termination);
    }

    // A second start only brings the running window forward: no settings,
    // database or device are touched here.
    SingleInstance instance;
    instance.setDataDir(folder.path);
    if (folder.mode == Rof2Store::FolderMode::Shared)
        instance.setSharedDataDir(folder.path);
    switch (instance.start()) {
    case SingleInstance::Result::FirstInstance:
        break;
    case SingleInstance::Result::AlreadyRunning:
        if (instance.runsAnotherDataDir()) {
            // The window brought forward is not the folder asked for: say so, on
            // the terminal and on the screen, and end as a start that failed.
            const QString text = SingleInstance::anotherDataDirMessage(instance.runningDataDir(),
                                                                       instance.dataDir());
            return RefuseStart(text, termination);
        }
        QApplication::beep();
        return 0;
    case SingleInstance::Result::SharedFolderBusy: {
        const QString text =
            SingleInstance::sharedFolderBusyMessage(instance.sharedFolderUser(), folder.path);
        return RefuseStart(text, termination);
    }
    case SingleInstance::Result::LockFailed:
        std::fprintf(stderr, "rof2-service: %s\n", qUtf8Printable(instance.errorString()));
        QApplication::beep();
        return 1;
    }

    WidgetDialogService dialogs;
    TFMainContext ctx;
    ctx.commandLine = cmd;
    ctx.dataDir = folder.path;
    ctx.dataFolderMode = folder.mode;
    ctx.databaseServer = install.database();
    ctx.tablePassword = install.tablePassword();
    ctx.dialogs = &dialogs;

    std::unique_ptr<UsbBackend> backend;
    sim::LoggerModel model;
    sim::SimulatedBackend* simulator = nullptr;
    std::unique_ptr<sim::DemoLogger> demo;
    QStringList demoLog;
    if (cmd.simulate) {
        // A logger with a realistic memory, plugged in from the start. It is kept
        // in the data folder between runs, so a start brings only what it measured
        // meanwhile; the first start (or a damaged file) gives it a fresh memory.
        sim::ImageOptions image;
        image.end = QDateTime::currentDateTime().addSecs(-600);
        demo = std::make_unique<sim::DemoLogger>(
            model, QDir(ctx.dataDir).filePath(sim::DemoLogger::kFileName));
        demoLog = demo->Start(image);
        auto b = std::make_unique<sim::SimulatedBackend>();
        // A slow logger, to watch the window during long exchanges: every exchange
        // of the demo logger takes this many milliseconds (at most 10 s).
        b->latencyMs = std::clamp(qEnvironmentVariableIntValue("ROF2_SIMULATE_DELAY_MS"), 0, 10000);
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        ctx.simulatedDevice = b->AddDevice(info);
        simulator = b.get();
        ctx.simulator = simulator;
        backend = std::move(b);
    } else {
        backend = std::make_unique<LibUsbBackend>();
    }
    ctx.backend = backend.get();

    TFMain window(ctx);
    dialogs.SetParent(&window);
    QObject::connect(&termination, &SignalBridge::TerminationRequested, &window,
                     &TFMain::RequestClose);
    // Once shutdown has run, end every loop, a modal box's included.
    QObject::connect(
        &window, &TFMain::Closed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    // Watching before the first scan, so that a logger plugged in meanwhile is not missed.
    std::unique_ptr<TComponentUSB> watcher;
    if (!cmd.simulate) {
        watcher = std::make_unique<TComponentUSB>();
        QObject::connect(watcher.get(), &TComponentUSB::OnUSBArrival, &window,
                         [&window] { window.OnUsbEvent(kEventArrival); });
        QObject::connect(watcher.get(), &TComponentUSB::OnUSBRemove, &window,
                         [&window] { window.OnUsbEvent(kEventRemoveComplete); });
    }

    if (!window.FormCreate())
        return 1;
    // The machine-wide folder may have been made by this start-up just now.
    instance.holdSharedDataDir();
    // Only once start-up has accepted the data folder is the demo logger kept in it.
    const auto keepDemo = [&demo, &demoLog, &window] {
        QString error;
        if (demo && !demo->Save(&error))
            demoLog << QStringLiteral("Не удалось сохранить симулятор в %1: %2")
                           .arg(demo->Path(), error);
        for (const QString& line : demoLog) {
            qWarning("%s", qUtf8Printable(line));
            if (!window.IsClosed())
                window.RE3()->AppendLine(line);
        }
        demoLog.clear();
    };
    keepDemo();

    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });

    window.ShowAsLoaded();
    ExitAfterFirstPaintIfAsked(window);
    const int rc = app.exec();
    // Whatever ended the loop, shutdown runs once.
    window.FormClose();
    keepDemo();
    return rc;
}
