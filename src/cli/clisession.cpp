/*
 * Gives rof2ctl's commands their output, the data folder's database and the logger link. Every
 * write goes out as UTF-8 and is flushed at once, and Report is where a result turns into a stderr
 * message plus, with --json, one JSON object. OpenStore resolves the data folder, checks the
 * installation file and the shared folder, opens either the installation's database server or the
 * folder's database file, and then loads the settings. ConnectLogger reads its timeouts from those
 * settings, so it relies on OpenStore having run. The destructor closes the link before the demo
 * logger is saved.
 */
#include "cli/clisession.h"
#include "access/shareddatafolder.h"

#include "cli/exitcodes.h"
#include "device/libusbbackend.h"
#include "settings/installsettings.h"
#include "settings/settingstable.h"
#include "simulator/demologger.h"
#include "simulator/loggermodel.h"
#include "simulator/simulatedbackend.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace rof2::cli {

namespace {

// The flush after each write keeps stdout and stderr lines in the order they were written when
// both go to one terminal or file.
void Write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Busy names who may hold the database and says nothing was changed; Folder and every other case
// pass on the store's own ErrorText.
QString StoreRefusal(const Rof2Store& store) {
    const QString path = QDir::toNativeSeparators(store.FilePath());
    switch (store.OpenError()) {
    case StoreOpenError::Busy:
        return QStringLiteral("база данных %1 занята другой программой (открыто окно "
                              "«Сервис для РОФ-2» или работает другой rof2ctl); ничего не "
                              "изменено")
            .arg(path);
    case StoreOpenError::Folder:
        return QStringLiteral("папка данных недоступна: %1").arg(store.ErrorText());
    default:
        return QStringLiteral("база данных недоступна: %1").arg(store.ErrorText());
    }
}

} // namespace

void StreamSink::AppendLine(const QString& line) {
    Write(stream_, line + QLatin1Char('\n'));
}

CliSession::CliSession(GlobalOptions options) : options_(std::move(options)) {}

CliSession::~CliSession() {
    // The link goes first: the simulated logger must not be saved while a handle is open.
    device_.reset();
    // demo_ exists only after ConnectLogger ran with --simulate. A failed save is only noted on
    // stderr: a destructor cannot change the exit code already returned.
    if (demo_) {
        QString error;
        if (!demo_->Save(&error))
            Note(QStringLiteral("rof2ctl: не удалось сохранить симулятор в %1: %2")
                     .arg(demo_->Path(), error));
    }
}

void CliSession::Out(const QString& text) {
    Write(stdout, text);
}

void CliSession::Line(const QString& line) {
    Write(stdout, line + QLatin1Char('\n'));
}

void CliSession::Note(const QString& line) {
    QString text = line;
    // Carriage returns become line breaks, so a message built with "\r" separators prints as
    // several readable lines.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Write(stderr, text + QLatin1Char('\n'));
}

void CliSession::PrintJson(QJsonObject object, bool ok) {
    // Before SetCommandName the object has no "command" member; "ok" is always set, replacing any
    // value the caller put in.
    if (!commandName_.isEmpty())
        object.insert(QStringLiteral("command"), commandName_);
    object.insert(QStringLiteral("ok"), ok);
    Out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
}

// Example: Report(kExitLink, "x", o) writes "rof2ctl: x" to stderr and, with --json, o plus
// ok=false, error="x" and exitCode to stdout. With kExitOk and an empty failure only ok=true is
// added and stderr stays silent.
int CliSession::Report(int exitCode, const QString& failure, QJsonObject json) {
    if (!failure.isEmpty())
        Note(QStringLiteral("rof2ctl: ") + failure);
    if (options_.json) {
        if (exitCode != kExitOk) {
            json.insert(QStringLiteral("error"),
                        QString(failure).replace(QLatin1Char('\r'), QLatin1Char('\n')));
            json.insert(QStringLiteral("exitCode"), exitCode);
        }
        PrintJson(json, exitCode == kExitOk);
    }
    return exitCode;
}

int CliSession::Fail(int exitCode, const QString& message) {
    return Report(exitCode, message, {});
}

namespace {

QString SharedFolderRefusal(const QString& path, const SharedDataFolder& folder) {
    const QString where = QDir::toNativeSeparators(path);
    switch (folder.outcome) {
    case SharedDataFolder::Outcome::CannotCreate:
        return QStringLiteral("папка данных компьютера %1 не создаётся (%2): запустите программу "
                              "от имени администратора")
            .arg(where, folder.error);
    case SharedDataFolder::Outcome::NotGranted:
        return QStringLiteral("папка данных компьютера %1 не открыта для группы users: "
                              "перезапустите программу от имени администратора")
                   .arg(where) +
               (folder.error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(folder.error));
    default:
        return folder.error;
    }
}

} // namespace

int CliSession::OpenStore(StoreUse use) {
    // A second call on an already open store does nothing, so several steps of one command may
    // each ask for it.
    if (store_ && store_->IsOpen())
        return kExitOk;
    // The window's rules: --data-dir, else ROF2_DATA_DIR, else the installation's
    // machine-wide folder, else the per-user folder.
    const InstallSettings install = InstallSettings::load();
    folder_ = Rof2Store::ResolveDataFolder(options_.dataDir, install.dataDir());
    // When the installation file cannot be read and the folder fell back to the per-user one, the
    // command stops instead of opening it; the message's "\r" breaks become spaces to keep it on
    // one stderr line.
    if (install.unreadable() && folder_.mode == Rof2Store::FolderMode::PerUser)
        return Fail(kExitDatabase,
                    install.closedMessage().replace(QLatin1Char('\r'), QLatin1Char(' ')));
    if (folder_.mode == Rof2Store::FolderMode::Shared) {
        // The window's start-up check: made and granted when missing (as root), refused
        // without the users' grant, so that no file is made that other users cannot open.
        const SharedDataFolder shared = SharedDataFolder::Prepare(folder_.path);
        if (!shared.ok())
            return Fail(kExitDatabase, SharedFolderRefusal(folder_.path, shared));
    }
    // A failed open below leaves this object allocated but closed, so the IsOpen check above lets
    // a later call try again.
    store_ = std::make_unique<Rof2Store>();
    // A non-empty database setting selects the server: the data folder is still prepared, since
    // the settings file is read from folder_.path afterwards.
    if (!install.database().isEmpty()) {
        // The installation's database server (several PCs, one database): nothing is held
        // there, the window and other rof2ctl runs may work on it at the same time.
        if (!store_->PrepareDataFolder(folder_.path, folder_.mode) ||
            !store_->OpenServer(install.database(), install.tablePassword())) {
            const QString why = StoreRefusal(*store_);
            store_->Close();
            return Fail(kExitDatabase, why);
        }
        if (store_->Created())
            Note(QStringLiteral("Созданы таблицы в базе данных %1").arg(store_->FilePath()));
        return LoadSettings();
    }
    // Only Existing checks folder and file beforehand, so Open cannot answer a mistyped path with
    // a new empty database; the server branch above returns before this check.
    if (use == StoreUse::Existing) {
        const QString file = QDir(folder_.path).filePath(Rof2Store::kFileName);
        if (!QFileInfo(folder_.path).isDir())
            return Fail(kExitDatabase, QStringLiteral("папка данных %1 не существует")
                                           .arg(QDir::toNativeSeparators(folder_.path)));
        if (!QFileInfo::exists(file))
            return Fail(
                kExitDatabase,
                QStringLiteral("база данных %1 не найдена").arg(QDir::toNativeSeparators(file)));
    }
    if (!store_->Open(folder_.path, folder_.mode)) {
        // The reason is read from the store before Close is called.
        const QString why = StoreRefusal(*store_);
        store_->Close();
        return Fail(kExitDatabase, why);
    }
    if (store_->Created())
        Note(QStringLiteral("Создана новая база данных: %1")
                 .arg(QDir::toNativeSeparators(store_->FilePath())));
    return LoadSettings();
}

int CliSession::LoadSettings() {
    settings_ = std::make_unique<Settings>(folder_.path);
    // A shared folder marks the settings file as shared with the group, matching the folder's
    // mode.
    settings_->setSharedWithGroup(folder_.mode == Rof2Store::FolderMode::Shared);
    settings_->load();
    return kExitOk;
}

int CliSession::ConnectLogger(const QJsonObject& json) {
    // A previous failed attempt leaves device_ set but not Connected; such a call goes on and
    // builds model, demo logger, backend and session anew.
    if (device_ && Link().Connected)
        return kExitOk;
    if (options_.simulate) {
        // The window's demo logger: kept in the data folder, so the window and
        // rof2ctl import from the same simulated memory and clock.
        model_ = std::make_unique<sim::LoggerModel>();
        demo_ = std::make_unique<sim::DemoLogger>(
            *model_, QDir(folder_.path).filePath(sim::DemoLogger::kFileName));
        sim::ImageOptions image;
        // The simulated memory is prepared to end ten minutes (600 s) before the current time;
        // each line Start returns is passed on to stderr.
        image.end = Now().addSecs(-600);
        for (const QString& line : demo_->Start(image))
            Note(QStringLiteral("rof2ctl: ") + line);
        auto simulated = std::make_unique<sim::SimulatedBackend>();
        sim::SimulatedDeviceInfo info;
        info.model = model_.get();
        simulated->AddDevice(info);
        backend_ = std::move(simulated);
    } else {
        auto usb = std::make_unique<LibUsbBackend>();
        if (!usb->IsReady())
            return Report(kExitLink, QStringLiteral("не удалось запустить libusb"), json);
        backend_ = std::move(usb);
    }
    device_ = std::make_unique<DeviceSession>(backend_.get(),
                                              [] { return QDateTime::currentDateTime(); });
    UsbLink& link = Link();
    link.ProductFilter = QStringLiteral("ROF");
    // Both timeouts come from ROF2.ini, which is why this needs settings_ loaded by OpenStore
    // first.
    link.TxTimeoutMs = static_cast<uint32_t>(settings_->integer(SettingKey::TxTimeout));
    link.RcTimeoutMs = static_cast<uint32_t>(settings_->integer(SettingKey::RcTimeout));
    // Connection messages are collected in connectionLog_, so that a failed open below can list
    // them as its reasons.
    link.SetConnectionPanes(&connectionLog_, nullptr, nullptr);
    if (options_.trace)
        link.SetTrace(&trace_);
    link.UsbEnabled = true;
    link.UsbOpen();
    if (link.Connected)
        return kExitOk;
    // A logger the scan saw but could not open has its reason in the connection
    // log (missing rights, claimed by another program); none at all is another case.
    if (!connectionLog_.lines.isEmpty()) {
        // The log's lines without their time stamps: the reason is what the user needs.
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: "));
        QStringList reasons;
        for (const QString& line : connectionLog_.lines)
            reasons << QString(line).remove(stamp);
        return Report(kExitLink,
                      QStringLiteral("РОФ-2 найден, но не открыт: ") +
                          reasons.join(QStringLiteral("; ")),
                      json);
    }
    // An empty connection log after a failed open gives the separate kExitNoLogger code.
    return Report(kExitNoLogger, QStringLiteral("РОФ-2 не подключен"), json);
}

} // namespace rof2::cli
