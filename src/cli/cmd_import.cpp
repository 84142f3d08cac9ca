// rof2ctl import: the window's record import, and the memory clear after it.
#include "cli/command.h"
#include "cli/exitcodes.h"
#include "cli/interrupt.h"
#include "cli/progressbar.h"
#include "database/recordwriter.h"
#include "operations/clearing.h"
#include "operations/importreader.h"
#include "operations/importsummary.h"
#include "operations/statustext.h"
#include "settings/settingstable.h"

#include <QJsonObject>

namespace rof2::cli {

namespace {

// Returns the text that ResultText gives for a known code. For an unknown code it falls back to
// "код N" with the number, for example "код 5". The human line and the JSON "result" field use the
// same text.
QString CodeText(ResultCode code) {
    return ResultText(code).value_or(QStringLiteral("код %1").arg(static_cast<int>(code)));
}

int Run(CliSession& s, Arguments& args) {
    const bool clear = args.TakeFlag(QStringLiteral("--clear"));
    // Unlike export and graph, this command acts on CheckNothingLeft's return value directly.
    if (!args.CheckNothingLeft())
        return UsageError(s, args.Error());
    // The store is opened before the logger is connected, and it is created if it does not exist
    // yet. A nonzero code from either step is returned unchanged.
    if (const int rc = s.OpenStore(CliSession::StoreUse::CreateWhenMissing))
        return rc;
    if (const int rc = s.ConnectLogger())
        return rc;

    // The writer puts rows into the session's store, and the reader takes records from the link
    // and hands them to this writer.
    RecordWriter writer(s.Store());
    ImportReader reader(s.Link(), writer);
    // A suspension the registry refused (once per number and import); its records are
    // stored all the same.
    QObject::connect(&writer, &RecordWriter::suspensionRejected, [](const StoreViolation& v) {
        CliSession::Note(QStringLiteral("rof2ctl: подвеска не внесена в реестр подвесок: ") +
                         v.text);
    });
    // The bar would be torn apart by the trace lines on the same stream.
    ProgressBar bar(stderr);
    // Without trace the bar follows the reader's progress signals; with trace nothing is connected
    // and the bar stays unused.
    if (!s.Options().trace) {
        QObject::connect(&reader, &ImportReader::progressChanged,
                         [&bar](const ImportProgress& p) { bar.Show(p); });
        QObject::connect(&reader, &ImportReader::progressEnded, [&bar] { bar.Finish(); });
    }

    Settings& settings = s.UserSettings();
    ImportSettings is;
    // The timeouts and the record limit come from the user's settings, read fresh for each run.
    is.txTimeoutMs = static_cast<uint32_t>(settings.integer(SettingKey::TxTimeout));
    is.rcTimeoutMs = static_cast<uint32_t>(settings.integer(SettingKey::RcTimeout));
    is.maxRecords = settings.integer(SettingKey::MaxRecords);

    ImportResult r;
    // Set inside the block while the interrupt guard still exists, and read afterwards to choose
    // the exit code.
    bool interrupted = false;
    {
        // Ctrl+C ends the reading at the next block; the rows read are committed.
        const InterruptGuard interrupt;
        // The reader polls this callback, so the Ctrl+C state is checked by the reader itself
        // rather than by a signal handler.
        reader.SetStopRequest([] { return InterruptGuard::Requested(); });
        // The device operation is held only for the reading. Clearing takes its own operation
        // later with a different third flag.
        const DeviceSession::Operation op(s.Device(), {true, false, false});
        r = reader.Run(is);
        // Also when the signal came during the last exchange, which then ended the reading.
        interrupted = r.stopped || InterruptGuard::Requested();
    }
    // Called unconditionally, so the bar is ended even when progressEnded never fired or was never
    // connected.
    bar.Finish();

    // These two summary lines are printed before the outcome is decided, so they also appear on
    // failure.
    if (!s.Json()) {
        CliSession::Line(NewRecordsText(r.newRecords));
        CliSession::Line(QStringLiteral("Результат: ") + CodeText(r.lastCode));
    }

    // The first matching branch wins: database error, then interrupt, then link error, then clear
    // refused, then clear done. An interrupted or failed reading with --clear therefore never
    // clears.
    int exit = kExitOk;
    QString failure;
    // Computed once; it is used both for the refusal message with --clear and for the note without
    // it.
    const QString leftInLogger = LeftInLoggerText(r);
    bool cleared = false;
    if (!r.storeError.isEmpty()) {
        exit = kExitDatabase;
        failure = QStringLiteral("ошибка базы данных: ") + r.storeError;
    } else if (interrupted) {
        exit = kExitInterrupted;
        failure = QStringLiteral("чтение прервано; прочитанные записи сохранены, память РОФ-2 "
                                 "не очищена");
    } else if (r.lastCode != kRcOk) {
        exit = kExitLink;
        failure = QStringLiteral("чтение прервано ошибкой связи (%1); прочитанные записи "
                                 "сохранены")
                      .arg(CodeText(r.lastCode));
    } else if (clear && !r.ClearAllowed()) {
        exit = kExitIncomplete;
        failure =
            QStringLiteral("память РОФ-2 не очищена. ") +
            (leftInLogger.isEmpty() ? QStringLiteral("Не все записи РОФ-2 сохранены в базе данных.")
                                    : leftInLogger);
    } else if (clear) {
        // Clearing runs under a separate device operation, taken only after the reading's
        // operation has been released.
        const DeviceSession::Operation op(s.Device(), {true, false, true});
        const ResultCode code = ClearLoggerMemory(s.Link());
        cleared = code == kRcOk;
        // A successful clear is announced only in text mode. A failed clear turns the run into a
        // link error with the result code's text.
        if (cleared && !s.Json()) {
            CliSession::Line(QStringLiteral("Память РОФ-2 очищена."));
        } else if (!cleared) {
            exit = kExitLink;
            failure = QStringLiteral("память РОФ-2 не очищена: ") + CodeText(code);
        }
    } else if (!leftInLogger.isEmpty()) {
        // The import went through; the user should still know what stays in the logger.
        CliSession::Note(QStringLiteral("rof2ctl: ") + leftInLogger);
    }

    // All fields are written whatever the exit code, so a script can read the counts after a
    // failure too.
    QJsonObject o;
    o.insert(QStringLiteral("newRecords"), r.newRecords);
    o.insert(QStringLiteral("result"), CodeText(r.lastCode));
    o.insert(QStringLiteral("resultCode"), static_cast<int>(r.lastCode));
    o.insert(QStringLiteral("blocksRead"), r.blocksRead);
    // Unreadable blocks and incomplete blocks are reported together as one number.
    o.insert(QStringLiteral("unreadableBlocks"), r.unreadableBlocks + r.incompleteBlocks);
    o.insert(QStringLiteral("rereads"), r.rereads);
    o.insert(QStringLiteral("trimmed"), static_cast<qint64>(r.trimmed));
    o.insert(QStringLiteral("trimmedAway"), r.trimmedAway);
    o.insert(QStringLiteral("committed"), r.committed);
    o.insert(QStringLiteral("interrupted"), interrupted);
    o.insert(QStringLiteral("clearAllowed"), r.ClearAllowed());
    o.insert(QStringLiteral("cleared"), cleared);
    // Report receives the exit code, an empty failure on success, and the JSON object.
    return s.Report(exit, failure, o);
} // namespace

} // namespace

// The Command is built once as a function-local static.
const Command& ImportCommand() {
    static const Command c{
        QStringLiteral("import"),
        QStringLiteral("[--clear]"),
        QStringLiteral("читает записи из памяти РОФ-2 в базу данных, как «Чтение записей» окна"),
        QStringLiteral("  --clear   затем очищает память РОФ-2, но только когда все её записи\n"
                       "            сохранены в базе данных (иначе код 1 и причина)\n\n"
                       "На терминале в stderr выводится ход чтения. Ctrl+C прерывает чтение:\n"
                       "прочитанные записи сохраняются, код завершения 130.\n"),
        &Run,
    };
    return c;
}

} // namespace rof2::cli
