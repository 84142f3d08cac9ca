#pragma once
// What every command of rof2ctl works with: the global options, the output, the
// database of the data folder with its settings file, and the logger. Each is
// opened only when a command asks for it, and in the order that keeps a refusal
// harmless: the database first, so that while the window holds it nothing else
// is touched (not the logger, not the demo logger's file).
#include "database/rof2store.h"
#include "device/textsink.h"
#include "operations/devicesession.h"
#include "settings/settings.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <memory>

namespace rof2 {
class UsbBackend;
namespace sim {
class LoggerModel;
class DemoLogger;
} // namespace sim
} // namespace rof2

namespace rof2::cli {

struct GlobalOptions {
    QString dataDir;       // --data-dir; empty: the window's rules (ROF2_DATA_DIR, per-user folder)
    bool simulate = false; // --simulate: the demo logger kept in the data folder
    bool trace = false;    // --trace: every exchange to stderr as the log pane shows it
    bool json = false;     // --json: results as one JSON object on stdout
};

// Lines written to a C stream as they come (the byte trace on stderr).
class StreamSink : public TextSink {
public:
    explicit StreamSink(std::FILE* stream) : stream_(stream) {}
    void AppendLine(const QString& line) override;
    void Clear() override {}

private:
    std::FILE* stream_;
};

class CliSession {
public:
    explicit CliSession(GlobalOptions options);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    const GlobalOptions& Options() const { return options_; }
    bool Json() const { return options_.json; }
    // The name a command is reported under ("import", "clock sync").
    void SetCommandName(const QString& name) { commandName_ = name; }
    const QString& CommandName() const { return commandName_; }

    // --- Output ---
    static void Out(const QString& text);  // stdout as it is
    static void Line(const QString& line); // stdout, one line
    static void Note(const QString& line); // stderr, one line ("\r" becomes a line break)
    // A JSON object on stdout, with "command" and "ok" filled in.
    void PrintJson(QJsonObject object, bool ok);
    // Ends a command that has a result of its own: `failure` (when not empty) goes
    // to stderr, and with --json `json` goes to stdout with "ok", and on failure
    // "error" and "exitCode", filled in. Returns `exitCode`.
    int Report(int exitCode, const QString& failure, QJsonObject json);
    // Says why the command failed (stderr; with --json also as JSON on stdout) and
    // returns `exitCode`.
    int Fail(int exitCode, const QString& message);

    // --- Database ---
    enum class StoreUse {
        // Reading only: a folder or database file that does not exist is refused,
        // so that a typo never answers with an empty database.
        Existing,
        // Writing, as the window does: a missing database is created.
        CreateWhenMissing,
    };
    // kExitOk, or kExitDatabase after saying why. Loads the settings file too.
    int OpenStore(StoreUse use);
    Rof2Store& Store() { return *store_; }
    QString DataDir() const { return folder_.path; }
    // ROF2.ini of the data folder, read once; rof2ctl never writes it, so that the
    // window's next save is not undone.
    Settings& UserSettings() { return *settings_; }

    // --- Logger ---
    // Opens the logger (libusb, or the demo logger with --simulate): kExitOk,
    // kExitNoLogger or kExitLink after saying why (`json` goes into the JSON
    // object of the failure). Needs OpenStore() first.
    int ConnectLogger(const QJsonObject& json = {});
    DeviceSession& Device() { return *device_; }
    UsbLink& Link() { return device_->Link(); }

    QDateTime Now() const { return QDateTime::currentDateTime(); }

private:
    int LoadSettings(); // ROF2.ini of the data folder, once the store is open

    GlobalOptions options_;
    QString commandName_;
    Rof2Store::DataFolder folder_;
    std::unique_ptr<Rof2Store> store_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<sim::LoggerModel> model_;
    std::unique_ptr<sim::DemoLogger> demo_;
    std::unique_ptr<UsbBackend> backend_;
    std::unique_ptr<DeviceSession> device_;
    StreamSink trace_{stderr};
    LineListSink connectionLog_; // why a logger on the bus could not be opened
};

} // namespace rof2::cli
