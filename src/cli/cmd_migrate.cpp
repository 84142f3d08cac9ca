// rof2ctl migrate: the database file of the data folder onto a PostgreSQL server.
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "cli/interrupt.h"
#include "cli/progressbar.h"
#include "database/serveraddress.h"
#include "database/storecopy.h"
#include "settings/installsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace rof2::cli {

namespace {

// Busy gets its own message, which tells the user that nothing was copied. Any other open error is
// reported with the store's own error text.
QString SourceRefusal(const Rof2Store& store) {
    const QString path = QDir::toNativeSeparators(store.FilePath());
    if (store.OpenError() == StoreOpenError::Busy)
        return QStringLiteral("база данных %1 занята другой программой (открыто окно «Сервис для "
                              "РОФ-2» или работает другой rof2ctl); ничего не перенесено")
            .arg(path);
    return QStringLiteral("база данных %1 недоступна: %2").arg(path, store.ErrorText());
}

// Foreign, Newer and Damaged mean the server database was reached but not accepted; every other
// error means it could not be reached. The url passed in is the address's shown form.
QString TargetRefusal(const QString& url, const Rof2Store& store) {
    switch (store.OpenError()) {
    case StoreOpenError::Foreign:
    case StoreOpenError::Newer:
    case StoreOpenError::Damaged:
        return QStringLiteral("база данных на сервере %1 не принята, ничего не перенесено: %2")
            .arg(url, store.ErrorText());
    default:
        return QStringLiteral("база данных на сервере %1 недоступна: %2")
            .arg(url, store.ErrorText());
    }
}

// recordsFailed goes out under the key "recordsRefused".
QJsonObject JsonOf(const StoreCopyCounts& c) {
    QJsonObject o;
    o.insert(QStringLiteral("records"), c.records);
    o.insert(QStringLiteral("recordsCopied"), c.recordsCopied);
    o.insert(QStringLiteral("recordsRefused"), c.recordsFailed);
    o.insert(QStringLiteral("suspensions"), c.suspensions);
    o.insert(QStringLiteral("suspensionsCopied"), c.suspensionsCopied);
    o.insert(QStringLiteral("suspensionsUpdated"), c.suspensionsUpdated);
    o.insert(QStringLiteral("loggers"), c.loggers);
    o.insert(QStringLiteral("loggersChanged"), c.loggersChanged);
    return o;
}

void PrintCounts(const StoreCopyCounts& c) {
    // The third number is the records neither copied nor refused. For example, 500 records with
    // 120 copied and 3 refused give 500-120-3 = 377 already on the server.
    CliSession::Line(QStringLiteral("Записи: %1 в базе данных, перенесено на сервер %2, уже были "
                                    "там %3.")
                         .arg(c.records)
                         .arg(c.recordsCopied)
                         .arg(c.records - c.recordsCopied - c.recordsFailed));
    CliSession::Line(QStringLiteral("Подвески: %1 в реестре, добавлено %2, обновлено %3.")
                         .arg(c.suspensions)
                         .arg(c.suspensionsCopied)
                         .arg(c.suspensionsUpdated));
    CliSession::Line(QStringLiteral("Время РОФ-2: %1 в таблице синхронизации, перенесено %2.")
                         .arg(c.loggers)
                         .arg(c.loggersChanged));
    // Added after the counts when the copy changed nothing on the server.
    if (c.NothingCopied())
        CliSession::Line(QStringLiteral("Всё уже было перенесено: на сервере ничего не изменено."));
}

// Run parses the address, resolves the source file, opens the source and then the target, and runs
// StoreCopy under a Ctrl+C guard. The source is checked and opened before the server is contacted,
// so a missing or busy file never reaches the server.
int Run(CliSession& s, Arguments& args) {
    const std::optional<QString> to = args.TakeValue(QStringLiteral("--to"));
    if (!args.CheckNothingLeft())
        return UsageError(s, args.Error());
    // TakeValue gives no value when --to is absent, and that gets its own message.
    if (!to)
        return UsageError(s, QStringLiteral("не указан --to"));
    // Read as strictly as install.ini's Database value; a password in it is refused (every
    // user of the computer sees a command line).
    QString bad;
    // Parse fills bad with the reason when it returns no address, and that reason follows the
    // "--to: " prefix.
    const std::optional<ServerAddress> address = ServerAddress::Parse(*to, &bad);
    if (!address)
        return UsageError(s, QStringLiteral("--to: ") + bad);
    // This shown form is what the messages use; the target is still opened with the raw --to text.
    const QString shown = address->ToString();

    // The source is the database file of the data folder, whatever store the installation
    // uses now: the data folder as the window finds it.
    const InstallSettings install = InstallSettings::load();
    // Carriage returns in the message are replaced with spaces so that the failure prints as one
    // line.
    if (install.unreadable())
        return s.Fail(kExitDatabase,
                      install.closedMessage().replace(QLatin1Char('\r'), QLatin1Char(' ')));
    // The folder is resolved from the session's data-folder option and install.ini's data folder.
    // Its mode is passed on to Open below.
    const Rof2Store::DataFolder folder =
        Rof2Store::ResolveDataFolder(s.Options().dataDir, install.dataDir());
    const QString file = QDir(folder.path).filePath(Rof2Store::kFileName);
    // A missing file is checked before Open, so it ends with its own "nothing to migrate" message.
    if (!QFileInfo::exists(file))
        return s.Fail(kExitDatabase, QStringLiteral("база данных %1 не найдена; переносить нечего")
                                         .arg(QDir::toNativeSeparators(file)));
    // The source is opened first; the target is opened only if this succeeds.
    Rof2Store from;
    // Held for the whole copy, so that no import adds rows behind the copy's back.
    if (!from.Open(folder.path, folder.mode))
        return s.Fail(kExitDatabase, SourceRefusal(from));

    // The server asks for the installation's table password; it never appears in a
    // message or on the command line.
    Rof2Store target;
    // The table password comes from install settings; only the shown address reaches the messages.
    if (!target.OpenServer(*to, install.tablePassword()))
        return s.Fail(kExitDatabase, TargetRefusal(shown, target));
    if (!s.Json())
        CliSession::Line(QStringLiteral("Перенос базы данных %1 на сервер %2")
                             .arg(QDir::toNativeSeparators(file), shown));

    StoreCopy copy(from, target);
    ProgressBar bar(stderr);
    // Each progress signal redraws the bar from the done and total record counts.
    QObject::connect(&copy, &StoreCopy::progressChanged, [&bar](qint64 done, qint64 total) {
        bar.Show(QStringLiteral("Перенос записей"), done, total, QStringLiteral("записей"));
    });
    bool ok = false;
    bool interrupted = false;
    {
        // Ctrl+C ends the copy after the batch it is writing; what was committed stays.
        const InterruptGuard interrupt;
        copy.SetStopRequest([] { return InterruptGuard::Requested(); });
        // Stopped() is read while the guard still exists, right after Run returns.
        ok = copy.Run();
        interrupted = copy.Stopped();
    }
    // Finish is called whether the copy succeeded, failed or was stopped.
    bar.Finish();
    // A reference into the copy object, valid while copy lives, which is until the end of Run.
    const StoreCopyCounts& c = copy.Counts();
    // The counts are printed even after a failure, so the user sees how far the copy got.
    if (!s.Json())
        PrintCounts(c);

    int exit = kExitOk;
    QString failure;
    // The first match wins: a database error, then an interrupt, then records the server refused.
    if (!ok) {
        exit = kExitDatabase;
        failure = QStringLiteral("ошибка базы данных: %1. Перенесённое до сбоя сохранено на "
                                 "сервере; повторный запуск rof2ctl migrate продолжит перенос")
                      .arg(copy.ErrorText());
    } else if (interrupted) {
        exit = kExitInterrupted;
        failure = QStringLiteral("перенос прерван; перенесённое сохранено на сервере, повторный "
                                 "запуск rof2ctl migrate продолжит перенос");
    } else if (!copy.FirstRefusal().isEmpty()) {
        exit = kExitIncomplete;
        failure = QStringLiteral("сервер не принял %1 записей (первая: %2)")
                      .arg(c.recordsFailed)
                      .arg(copy.FirstRefusal());
    }
    // The JSON carries the counts plus the interrupt and nothing-copied flags, whatever the exit
    // code.
    QJsonObject o = JsonOf(c);
    o.insert(QStringLiteral("interrupted"), interrupted);
    o.insert(QStringLiteral("nothingCopied"), c.NothingCopied());
    return s.Report(exit, failure, o);
}

} // namespace

// The Command is built once as a function-local static.
const Command& MigrateCommand() {
    static const Command c{
        QStringLiteral("migrate"),
        QStringLiteral("--to postgresql://сервер[:порт]/база?user=имя"),
        QStringLiteral("переносит базу данных папки данных (записи, реестр подвесок, время "
                       "РОФ-2) в базу данных на сервере PostgreSQL"),
        QStringLiteral(
            "  --to АДРЕС  база данных на сервере; пустая база данных получает таблицы\n"
            "              программы, чужая или более новой версии не принимается\n\n"
            "Пароль сервера берётся из настроек установки (TablePassword в install.ini),\n"
            "в командной строке он не указывается. Записи, которые уже есть на сервере,\n"
            "не переносятся повторно: повторный запуск переносит только недостающее и\n"
            "дописывает прерванный перенос. Подвеска, известная серверу, сохраняет своё\n"
            "описание; число датчиков повышается, если в папке данных оно больше. Время\n"
            "синхронизации и коррекции РОФ-2 берётся более позднее.\n\n"
            "Записи переносятся частями по 1000 в транзакциях; на терминале в stderr\n"
            "выводится ход переноса. Ctrl+C прерывает перенос после текущей части,\n"
            "код завершения 130. Лишние записи (MaxRecords) при переносе не удаляются:\n"
            "это делает следующее чтение записей.\n"),
        &Run,
    };
    return c;
}

} // namespace rof2::cli
