// The program's set-up of the application: Qt's own texts and every date and time in Russian,
// window titles without anything appended, and the command-line messages of the program.
// CTest runs this under LC_ALL=C, where Qt's defaults are English and "15 Dec 2026".
#include "app/appsetup.h"
#include "models/optionmodel.h"
#include "operations/devicetimeview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace rof2;

namespace {

// Latin words left in a text once its shortcut ("\tCtrl+Z") and the names that are the same in
// Russian (OK, HTML) are taken out.
QStringList LatinWords(QString text) {
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QRegularExpression(QStringLiteral(R"(\b(OK|HTML)\b)")));
    QStringList words;
    auto it = QRegularExpression(QStringLiteral("[A-Za-z]{2,}")).globalMatch(text);
    while (it.hasNext())
        words << it.next().captured();
    return words;
}

QDateTime LocalAt(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

} // namespace

class TestAppSetup : public QObject {
    Q_OBJECT

    bool setUp_ = false;
    void SetUp() {
        if (!setUp_)
            SetUpApplication(*qApp);
        setUp_ = true;
    }

private slots:
    // Runs first, before any translation is installed.
    void withoutTheTranslationQtStaysEnglishAndSaysWhy() {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qtbase_ru\\.qm")));
        QCOMPARE(InstallQtTranslation(*qApp, empty.path()), nullptr);
        QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    }

    void standardButtonsAreRussian_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "&Да";
        QTest::newRow("No") << int(QMessageBox::No) << "&Нет";
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "Отмена";
        QTest::newRow("Close") << int(QMessageBox::Close) << "Закрыть";
        QTest::newRow("Apply") << int(QMessageBox::Apply) << "Применить";
    }
    void standardButtonsAreRussian() {
        QFETCH(int, button);
        QFETCH(QString, text);
        SetUp();
        const auto b = QMessageBox::StandardButton(button);
        QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"), b);
        QCOMPARE(box.button(b)->text(), text);
        const auto d = QDialogButtonBox::StandardButton(button);
        QDialogButtonBox buttons{QDialogButtonBox::StandardButtons(d)};
        QCOMPARE(buttons.button(d)->text(), text);
    }

    void colourDialogIsRussian() {
        SetUp();
        QColorDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Выбор цвета"));
        int texts = 0;
        for (const QLabel* l : dialog.findChildren<QLabel*>()) {
            QVERIFY2(LatinWords(l->text()).isEmpty(), qPrintable(l->text()));
            texts += l->text().trimmed().isEmpty() ? 0 : 1;
        }
        for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
            QVERIFY2(LatinWords(b->text()).isEmpty(), qPrintable(b->text()));
            texts += b->text().isEmpty() ? 0 : 1;
        }
        QVERIFY(texts >= 10); // its labels and buttons were looked at
    }

    void editMenuOfTextFieldsIsRussian() {
        SetUp();
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(texts.contains(QStringLiteral("&Вырезать")) &&
                     texts.contains(QStringLiteral("&Копировать")) &&
                     texts.contains(QStringLiteral("В&ставить")),
                 qPrintable(texts.join(u'|')));
        for (const QString& t : texts)
            QVERIFY2(LatinWords(t).isEmpty(), qPrintable(t));
    }

    void titlesGetNothingAppended() {
        SetUp();
        // The X11 platform appends " — " and a non-empty display name to every window title
        // (an unset one falls back to the application name); tst_x11titles reads the result.
        QVERIFY2(QGuiApplication::applicationDisplayName().isEmpty(),
                 qPrintable(QGuiApplication::applicationDisplayName()));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("rof2-service"));
    }

    void datesAndTimesAreRussian() {
        SetUp();
        const QDateTime t = LocalAt(2026, 12, 15, 5, 42, 23);
        QCOMPARE(DeviceTimeText(t), QStringLiteral("15.12.2026 05:42:23"));
        QCOMPARE(QLocale().toString(t.date(), QLocale::ShortFormat), QStringLiteral("15.12.2026"));
        QCOMPARE(QLocale().toString(t.date(), QLocale::LongFormat),
                 QStringLiteral("вторник, 15 декабря 2026 г."));
        // Whatever default a later piece of code sets, the logger's time stays Russian.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(DeviceTimeText(t), QStringLiteral("15.12.2026 05:42:23"));
        QCOMPARE(DeviceTimeText(LocalAt(2026, 12, 15, 0, 0, 0)), QStringLiteral("15.12.2026"));
        QLocale::setDefault(before);
    }

    // Dates are made Russian for everyone; temperatures keep the separator of the user's locale.
    void temperaturesKeepTheSystemSeparator() {
        SetUp();
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        QCOMPARE(OptionModel().Format().decimalPoint, QLocale::system().decimalPoint());
    }

    void commandLineMessagesAreRussian_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0
                                << "Использование: rof2-service [параметры] [код доступа]\n"
                                << "";
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << "rof2-service, версия " ROF2_VERSION "\n"
            << "";
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << 2 << ""
            << "rof2-service: неизвестный параметр --bogus (см. --help)\n";
        QTest::newRow("--data-dir without folder")
            << QStringList{"--data-dir"} << 2 << ""
            << "rof2-service: для параметра --data-dir нужна папка: --data-dir ПАПКА\n";
    }
    void commandLineMessagesAreRussian() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess p;
        p.start(QStringLiteral(ROF2_SERVICE_BIN), args);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(p.readAllStandardError());
        // The help text is compared by its first line; its rest is tst_commandline's.
        QCOMPARE(out.isEmpty() ? stdOut : stdOut.left(out.size()), out);
        QCOMPARE(stdErr, err);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestAppSetup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appsetup.moc"
