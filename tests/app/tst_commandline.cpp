/*
 * Checks CommandLine's parse, usage, versionText and fromArgv against one fixed access code, as a
 * QTest class that runCommandLineTests runs inside the shared core executable. Data-driven slots
 * feed argument lists through parse and compare the resulting serviceMode, simulate, dataDir and
 * leftover arguments. The errors slot checks that rejected lines name the offending option in
 * Russian and leave service mode off. IsRussian strips option names and a few allowed Latin terms
 * before looking for Latin words, so it checks the language of a message rather than its exact
 * wording.
 */
#include "shellcoretests.h"

#include "app/commandline.h"

#include <QRegularExpression>
#include <QTest>

using rof2::CommandLine;

namespace {
// Every parse call compares against this code; the rows show that only an exact, case-sensitive
// match of the whole argument counts.
const QString kCode = QStringLiteral("вертюн");

// Russian text: once the option names, the program's own names and the few Latin terms a user
// types or sees on the box (USB, Qt) are taken out, no Latin word is left.
bool IsRussian(QString text) {
    // Removes options with any "=value" up to whitespace, the program and ini names, USB and Qt.
    // For example "rof2-service: неизвестный параметр --bogus (см. --help)" keeps no Latin word
    // after removal and contains Cyrillic, so it passes.
    static const QRegularExpression kAllowed(
        QStringLiteral(R"((--?[a-z][a-z-]*(=\S*)?|rof2-service|ROF2\.ini|USB|Qt\b))"));
    text.remove(kAllowed);
    // A Latin word needs two or more letters, so a lone letter such as "x" does not make a text
    // fail.
    static const QRegularExpression kLatinWord(QStringLiteral("[A-Za-z]{2,}"));
    // Cyrillic is also required, so an empty text or one made only of allowed names is not counted
    // as Russian.
    return !text.contains(kLatinWord) &&
           text.contains(QRegularExpression(QStringLiteral("\\p{Cyrillic}")));
}
} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // The rows show that service mode needs the code as the only leftover argument: code plus
    // another word, or the code twice, leaves it off.
    void serviceMode_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("serviceMode");
        QTest::addColumn<bool>("simulate");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<QStringList>("left");
        const QStringList none;
        QTest::newRow("no arguments") << none << false << false << "" << none;
        QTest::newRow("code") << QStringList{kCode} << true << false << "" << QStringList{kCode};
        QTest::newRow("code in capitals")
            << QStringList{"ВЕРТЮН"} << false << false << "" << QStringList{"ВЕРТЮН"};
        QTest::newRow("code capitalised")
            << QStringList{"Вертюн"} << false << false << "" << QStringList{"Вертюн"};
        QTest::newRow("code with a blank")
            << QStringList{kCode + " "} << false << false << "" << QStringList{kCode + " "};
        QTest::newRow("part of the code")
            << QStringList{"вертю"} << false << false << "" << QStringList{"вертю"};
        QTest::newRow("code plus another")
            << QStringList{kCode, "x"} << false << false << "" << QStringList{kCode, "x"};
        QTest::newRow("another plus code")
            << QStringList{"x", kCode} << false << false << "" << QStringList{"x", kCode};
        QTest::newRow("code twice")
            << QStringList{kCode, kCode} << false << false << "" << QStringList{kCode, kCode};
        QTest::newRow("other word")
            << QStringList{"service"} << false << false << "" << QStringList{"service"};
        QTest::newRow("--simulate code")
            << QStringList{"--simulate", kCode} << true << true << "" << QStringList{kCode};
        QTest::newRow("code --simulate")
            << QStringList{kCode, "--simulate"} << true << true << "" << QStringList{kCode};
        QTest::newRow("--simulate alone")
            << QStringList{"--simulate"} << false << true << "" << none;
        // Options and their values are consumed, so only the code is left in arguments.
        QTest::newRow("--data-dir DIR code") << QStringList{"--data-dir", "/srv/rof2", kCode}
                                             << true << false << "/srv/rof2" << QStringList{kCode};
        QTest::newRow("--data-dir=DIR")
            << QStringList{"--data-dir=/srv/rof2"} << false << false << "/srv/rof2" << none;
        // Qt's own options are accepted in both one-dash and two-dash spellings and are dropped
        // from arguments together with their values.
        QTest::newRow("-platform NAME code") << QStringList{"-platform", "offscreen", kCode} << true
                                             << false << "" << QStringList{kCode};
        QTest::newRow("--platform NAME code") << QStringList{"--platform", "offscreen", kCode}
                                              << true << false << "" << QStringList{kCode};
        QTest::newRow("Qt options around code")
            << QStringList{"-style",      "fusion",   kCode,          "-geometry",
                           "800x600+0+0", "-display", ":1",           "-qwindowgeometry",
                           "900x700",     "-reverse", "-style=Fusion"}
            << true << false << "" << QStringList{kCode};
        // The value of a Qt option is consumed as that value even when it equals the code, so
        // service mode stays off and nothing is left.
        QTest::newRow("Qt option value that looks like the code")
            << QStringList{"-qwindowtitle", kCode} << false << false << "" << none;
        // After "--" every word is positional: "--simulate" is left in arguments and does not set
        // simulate.
        QTest::newRow("after --") << QStringList{"--", "--simulate"} << false << false << ""
                                  << QStringList{"--simulate"};
        QTest::newRow("code after --")
            << QStringList{"--simulate", "--", kCode} << true << true << "" << QStringList{kCode};
    }
    void serviceMode() {
        QFETCH(QStringList, args);
        QFETCH(bool, serviceMode);
        QFETCH(bool, simulate);
        QFETCH(QString, dataDir);
        QFETCH(QStringList, left);
        // parse takes the arguments without the program name; fromArgv is what drops argv[0].
        const CommandLine line = CommandLine::parse(args, kCode);
        // On a failed parse the error text is printed with the failure.
        QVERIFY2(line.ok(), qPrintable(line.error));
        QCOMPARE(line.serviceMode, serviceMode);
        QCOMPARE(line.simulate, simulate);
        QCOMPARE(line.dataDir, dataDir);
        QCOMPARE(line.arguments, left);
    }

    void errors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("unknown long option") << QStringList{"--bogus", kCode} << "--bogus";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "-x";
        // All three ways of giving no folder (missing, empty next argument, empty after "=") must
        // produce the same hint naming the option and its value.
        QTest::newRow("--data-dir without DIR") << QStringList{"--data-dir"} << "--data-dir ПАПКА";
        QTest::newRow("--data-dir empty") << QStringList{"--data-dir", ""} << "--data-dir ПАПКА";
        QTest::newRow("--data-dir= empty") << QStringList{"--data-dir="} << "--data-dir ПАПКА";
    }
    void errors() {
        QFETCH(QStringList, args);
        QFETCH(QString, mentions);
        const CommandLine line = CommandLine::parse(args, kCode);
        QVERIFY(!line.ok());
        QVERIFY2(line.error.contains(mentions), qPrintable(line.error));
        QVERIFY2(IsRussian(line.error), qPrintable(line.error));
        // Even when the valid code follows, as in the "--bogus" row, an error leaves service mode
        // off.
        QVERIFY(!line.serviceMode);
    }

    void helpAndVersion() {
        const CommandLine help = CommandLine::parse({"--help"}, kCode);
        QVERIFY(help.ok() && help.help && !help.version);
        const CommandLine version = CommandLine::parse({"--version"}, kCode);
        QVERIFY(version.ok() && version.version && !version.help);
        const QString usage = CommandLine::usage("rof2-service");
        QVERIFY2(IsRussian(usage), qPrintable(usage));
        QVERIFY(usage.startsWith("Использование: rof2-service [параметры] [код доступа]\n"));
        QVERIFY(usage.contains("\nПараметры:\n"));
        for (const char* option : {"--simulate", "--data-dir ПАПКА", "--help", "--version"})
            QVERIFY2(usage.contains(QLatin1StringView("\n  ") + QString::fromUtf8(option)), option);
        QVERIFY(!usage.contains(kCode)); // the access code is never shown
        const QString versionText = CommandLine::versionText("rof2-service", "1.2.3");
        QCOMPARE(versionText, QStringLiteral("rof2-service, версия 1.2.3\n"));
    }

    // With an empty code neither an empty argument nor no arguments may count as a match.
    void emptyCodeNeverSwitchesServiceModeOn() {
        QVERIFY(!CommandLine::parse({""}, QString()).serviceMode);
        QVERIFY(!CommandLine::parse({}, QString()).serviceMode);
    }

    // A code that starts with a dash must be matched as the code rather than rejected as an
    // unknown short option.
    void codeWithLeadingDashIsNoOption() {
        const CommandLine line = CommandLine::parse({"-secret"}, "-secret");
        QVERIFY(line.ok());
        QVERIFY(line.serviceMode);
    }

    // argv holds the program name and the code's UTF-8 bytes; only the decoded code may come back,
    // and it must still switch service mode on.
    void argvIsDecodedAsUtf8() {
        const QByteArray code = kCode.toUtf8();
        const char* argv[] = {"rof2-service", code.constData()};
        const QStringList args = CommandLine::fromArgv(2, argv);
        QCOMPARE(args, QStringList{kCode});
        QVERIFY(CommandLine::parse(args, kCode).serviceMode);
    }
};

// Returns the qExec result, which the shared main adds to the other test class's result.
int runCommandLineTests(int argc, char** argv) {
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandline.moc"
