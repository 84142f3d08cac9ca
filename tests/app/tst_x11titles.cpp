// What the window manager reads as the titles of the program's windows: the X11 platform,
// unlike the offscreen one, appends the application display name to the titles it hands
// over. CTest runs this on its own X server (xvfb-run); the titles are read back with xprop.
#include "app/appsetup.h"
#include "operations/statustext.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <QtTest>

using namespace rof2;

namespace {

// The title properties of a window as xprop prints them: _NET_WM_NAME, which window managers
// show, and the older WM_NAME, which the rest read.
struct Titles {
    QString netWmName;
    QString wmName;
    QString raw;
};

Titles TitlesOf(const QWidget& w) {
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // UTF-8 printed as such
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(w.winId()), QStringLiteral("-notype"),
                 QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME")});
    Titles t;
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) {
        t.raw = QStringLiteral("xprop failed: ") + QString::fromUtf8(xprop.readAllStandardError());
        return t;
    }
    t.raw = QString::fromUtf8(xprop.readAllStandardOutput());
    static const QRegularExpression kLine(QStringLiteral(R"re(^(\w+) = "(.*)"$)re"),
                                          QRegularExpression::MultilineOption);
    auto it = kLine.globalMatch(t.raw);
    while (it.hasNext()) {
        const auto m = it.next();
        (m.captured(1) == u"_NET_WM_NAME" ? t.netWmName : t.wmName) = m.captured(2);
    }
    return t;
}

} // namespace

class TestX11Titles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        SetUpApplication(*qApp);
    }

    void windowTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("program title") << kProgramTitle;
        QTest::newRow("connected")
            << ConnectedCaption(QStringLiteral("ROF-2"), QStringLiteral("0000123"));
        QTest::newRow("not connected") << DisconnectedCaption();
    }
    void windowTitles() {
        QFETCH(QString, title);
        QWidget w;
        w.setWindowTitle(title);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const Titles seen = TitlesOf(w);
        QVERIFY2(seen.netWmName == title && seen.wmName == title, qPrintable(seen.raw));
    }

    void messageBoxTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("program title") << kProgramTitle;
        QTest::newRow("long") << kProgramTitle + QStringLiteral(" - ошибка регистрации подвески");
    }
    void messageBoxTitles() {
        QFETCH(QString, title);
        QMessageBox box(QMessageBox::Warning, title, QStringLiteral("Текст"),
                        QMessageBox::Yes | QMessageBox::No);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const Titles seen = TitlesOf(box);
        QVERIFY2(seen.netWmName == title && seen.wmName == title, qPrintable(seen.raw));
    }

    // The reading above sees what the platform adds: a display name shows up in it.
    void aDisplayNameWouldShow() {
        QGuiApplication::setApplicationDisplayName(kProgramTitle);
        QWidget w;
        const QString title = DisconnectedCaption();
        w.setWindowTitle(title);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const Titles seen = TitlesOf(w);
        QGuiApplication::setApplicationDisplayName(QString());
        QCOMPARE(seen.netWmName, title + QStringLiteral(" \u2014 ") + kProgramTitle);
    }
};

int main(int argc, char** argv) {
    // Whatever CTest sets for the other tests: this one is about the X11 platform.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestX11Titles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11titles.moc"
