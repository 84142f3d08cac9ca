// The udev rule shipped in packaging/: whom it opens the logger to, and which
// devices it matches, read the way udev reads it (fnmatch globs).
#include "device/usblink.h"
#include "simulator/simulatedbackend.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <fnmatch.h>

namespace {

struct Rule {
    QMap<QString, QString> matches; // KEY == "value"
    QStringList assignments;        // KEY=, KEY+=, KEY:= with their values
};

QList<Rule> ReadRules() {
    QFile f(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../packaging/60-rof2-logger.rules"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<Rule> rules;
    static const QRegularExpression item(
        QStringLiteral("([A-Za-z_]+(?:\\{[^}]*\\})?)\\s*(==|!=|\\+=|:=|=)\\s*\"([^\"]*)\""));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Rule r;
        auto it = item.globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.captured(2) == QLatin1String("=="))
                r.matches.insert(m.captured(1), m.captured(3));
            else
                r.assignments << m.captured(1) + m.captured(2) + m.captured(3);
        }
        rules << r;
    }
    return rules;
}

// udev's own reading of a match value: alternatives split by '|', each a glob.
bool UdevMatches(const QString& pattern, const QString& value) {
    for (const QString& alt : pattern.split(QLatin1Char('|'))) {
        if (fnmatch(alt.toUtf8().constData(), value.toUtf8().constData(), 0) == 0)
            return true;
    }
    return false;
}

} // namespace

class TestUdevRule : public QObject {
    Q_OBJECT
private slots:
    void accessGoesToTheSeatOnly() {
        const QList<Rule> rules = ReadRules();
        QCOMPARE(rules.size(), 1);
        const Rule& r = rules.first();
        QCOMPARE(r.matches.value(QStringLiteral("SUBSYSTEM")), QStringLiteral("usb"));
        QCOMPARE(r.matches.value(QStringLiteral("ENV{DEVTYPE}")), QStringLiteral("usb_device"));
        QCOMPARE(r.assignments, QStringList{QStringLiteral("TAG+=uaccess")});
    }

    void product_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("matched");
        // What the logger reports, as the simulated logger has it.
        QTest::newRow("the logger")
            << QString::fromStdString(rof2::sim::SimulatedDeviceInfo{}.product) << true;
        QTest::newRow("a fieldbus adapter") << "PROFIBUS DP Adapter" << false;
        QTest::newRow("an instrument") << "AEROFLEX 3920" << false;
        QTest::newRow("the bare filter") << "ROF" << false;
        QTest::newRow("a longer name") << "ROF-2 Programmer" << false;
        QTest::newRow("lower case") << "rof-2" << false;
    }
    void product() {
        QFETCH(QString, product);
        QFETCH(bool, matched);
        const QList<Rule> rules = ReadRules();
        QCOMPARE(rules.size(), 1);
        const QString pattern = rules.first().matches.value(QStringLiteral("ATTR{product}"));
        QVERIFY(!pattern.isEmpty());
        QCOMPARE(UdevMatches(pattern, product), matched);
        // Whatever the rule opens, the program takes for the logger.
        if (matched)
            QVERIFY(product.contains(rof2::UsbLink().ProductFilter));
    }
};

QTEST_APPLESS_MAIN(TestUdevRule)
#include "tst_udevrule.moc"
