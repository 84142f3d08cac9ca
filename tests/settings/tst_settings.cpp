/*
 * Tests the Settings holder against a real ROF2.ini in a temporary folder. Covered: defaults when
 * there is no file, bringing values into range on load and in setters, the changed signal, saving
 * that keeps the file's existing order and foreign lines, CP1251 headers, decimal text for tenths,
 * failed writes and fitting the window to the screens. Each test builds a Folder, constructs
 * Settings on its directory and calls load() before reading values. Saving tests then read the
 * file's bytes back and compare them exactly. Data-driven tests get their rows from the matching
 * _data slot, and runSettingsTests runs the whole class.
 */
#include "settingstests.h"

#include "filesizelimit.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

using rof2::Settings;
using Key = Settings::Key;

namespace {

// What a first run leaves behind: every key, five sections, in this order.
const QByteArray kAllDefaults = QString("[Window]\n"
                                        "Top=240\n"
                                        "Left=274\n"
                                        "Height=506\n"
                                        "Width=780\n"
                                        "State=0\n"
                                        "\n"
                                        "[Connection]\n"
                                        "TxTimeout=100\n"
                                        "RcTimeout=4000\n"
                                        "\n"
                                        "[Colors]\n"
                                        "Clr1=255\n"
                                        "Clr2=2468860\n"
                                        "Clr3=65535\n"
                                        "Clr4=259525\n"
                                        "Clr5=65280\n"
                                        "Clr6=9239810\n"
                                        "Clr7=16765440\n"
                                        "\n"
                                        "[Options]\n"
                                        "tSetpoint=35\n"
                                        "MaxRecords=5110\n"
                                        "MaxTCnt=3\n"
                                        "Decs=1\n"
                                        "TimeRdDelay=500\n"
                                        "AutoSynchr=1\n"
                                        "AutoRead=1\n"
                                        "ExcColsDis=0\n"
                                        "ExportAsText=0\n"
                                        "HintsEn=1\n"
                                        "ReportHeader1=Карта температурного режима\n"
                                        "ReportHeader2=склада напольного хранения N-ского КХП\n"
                                        "PaperOrient=2\n"
                                        "HintHidePause=6000\n"
                                        "\n"
                                        "[SelfHeating]\n"
                                        "WatchDays=3\n"
                                        "WatchRate=0.5\n"
                                        "WatchRise=1.0\n")
                                    .toUtf8();

// A settings folder for one test, with ROF2.ini holding the given bytes (none if null).
class Folder {
public:
    // A default-constructed QByteArray is null, so Folder() leaves the folder without a file, like
    // a first run. Any non-null argument, even an empty one, creates ROF2.ini. If the file cannot
    // be opened, nothing is written and no error is reported.
    explicit Folder(const QByteArray& contents = {}) {
        if (!contents.isNull()) {
            QFile file(path());
            if (file.open(QIODevice::WriteOnly)) {
                file.write(contents);
            }
        }
    }
    // QTemporaryDir deletes the folder when the Folder is destroyed, so no test sees another
    // test's file.
    QString dir() const { return dir_.path(); }
    QString path() const { return dir_.filePath("ROF2.ini"); }
    // A missing or unreadable file reads as an empty array, so a comparison against expected bytes
    // fails rather than crashing.
    QByteArray contents() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    // This is created before the constructor body runs, so path() already names a file inside an
    // existing directory when the file is written.
    QTemporaryDir dir_;
};

} // namespace

// Each private slot is one test, and a slot named X_data supplies the rows that QTest runs X with.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Without a file, load() leaves every key at its default. save() must then write all five
    // sections, with LF line ends, byte for byte as kAllDefaults.
    void missingFileGivesDefaultsAndWritesAllKeys() {
        Folder folder;
        Settings settings(folder.dir());
        settings.load();
        QCOMPARE(settings.integer(Key::MaxRecords), 5110);
        QCOMPARE(settings.boolean(Key::HintsEn), true);
        QCOMPARE(settings.text(Key::ReportHeader2),
                 QString("склада напольного хранения N-ского КХП"));
        QVERIFY(settings.save());
        QCOMPARE(folder.contents(), kAllDefaults);
        QCOMPARE(settings.filePath(), folder.path());
    }

    // Every value starts at the table's default, and loading a file that names no key keeps
    // it there: the table is the only place a default is written down.
    void emptyFileGivesEveryDefaultOfTheTable_data() {
        // There is one row per table entry, named after its key, so a new table row becomes a new
        // test case without further edits.
        QTest::addColumn<Key>("key");
        for (const rof2::SettingInfo& row : rof2::kSettingTable)
            QTest::newRow(row.name) << row.key;
    }
    void emptyFileGivesEveryDefaultOfTheTable() {
        QFETCH(Key, key);
        // The lookup must hand back the row for the key that was asked for, not just any row.
        const rof2::SettingInfo& row = rof2::SettingOf(key);
        QCOMPARE(row.key, key);
        // The file exists and has a section, but it names no key, so only the table can supply
        // values.
        Folder folder(QByteArray("[Options]\n"));
        Settings settings(folder.dir());
        settings.load();
        // String keys have no numeric range; the test only requires that their default is not
        // empty.
        if (row.kind == rof2::SettingKind::String) {
            QCOMPARE(settings.text(key), Settings::defaultText(key));
            QVERIFY(!Settings::defaultText(key).isEmpty());
        } else {
            QCOMPARE(settings.integer(key), row.defaultValue);
            QVERIFY(row.minimum <= row.defaultValue && row.defaultValue <= row.maximum);
            // A value beyond either end comes back inside the table's range.
            if (row.kind == rof2::SettingKind::Integer || row.kind == rof2::SettingKind::Tenths) {
                // These guards keep maximum + 1 and minimum - 1 from overflowing int. For example,
                // clamp(Decs, 3) must give 2, matching the "Decs 3" load row below.
                if (row.maximum < INT_MAX)
                    QCOMPARE(Settings::clamp(key, row.maximum + 1), row.maximum);
                if (row.minimum > INT_MIN)
                    QCOMPARE(Settings::clamp(key, row.minimum - 1), row.minimum);
            }
        }
    }

    // The holder tells its readers when a value really changes, whether a setter or the file
    // changed it; a value set again, or one brought back into range to what it was, is silent.
    void changeSignalOnlyForRealChanges() {
        // Decs=2 differs from its default of 1, while HintsEn=1 and TxTimeout=100 equal their
        // defaults.
        Folder folder("[Options]\nDecs=2\nHintsEn=1\n[Connection]\nTxTimeout=100\n");
        Settings settings(folder.dir());
        // The spy is attached before load(), so changes made by reading the file are counted too.
        QSignalSpy spy(&settings, &Settings::changed);
        settings.load();
        // Decs differs from its default; HintsEn and TxTimeout are stored at their defaults.
        QCOMPARE(spy.size(), 1);
        // The signal's first argument carries the Key. value<Key>() can extract it because Key is
        // usable as a QVariant type.
        QCOMPARE(spy.takeFirst().at(0).value<Key>(), Key::Decs);

        // None of these four calls alters a value: Decs is already 2, 9 clamps to Decs's maximum
        // of 2, HintsEn is already true and the header already equals its default.
        settings.setInteger(Key::Decs, 2);
        settings.setInteger(Key::Decs, 9); // clamped to 2, as it is
        settings.setBoolean(Key::HintsEn, true);
        settings.setText(Key::ReportHeader1, Settings::defaultText(Key::ReportHeader1));
        QCOMPARE(spy.size(), 0);

        // The value 1 is raised to the minimum of 2, which still differs from the stored 100, so
        // this counts as a change.
        settings.setInteger(Key::TxTimeout, 1); // clamped to 2: a change
        settings.setBoolean(Key::HintsEn, false);
        settings.setText(Key::ReportHeader2, QStringLiteral("Склад 3"));
        settings.setInteger(Key::Clr4, 0x010203);
        // One signal is emitted per changing call, in call order, as the following checks show.
        QCOMPARE(spy.size(), 4);
        QCOMPARE(spy.at(0).at(0).value<Key>(), Key::TxTimeout);
        QCOMPARE(spy.at(1).at(0).value<Key>(), Key::HintsEn);
        QCOMPARE(spy.at(2).at(0).value<Key>(), Key::ReportHeader2);
        QCOMPARE(spy.at(3).at(0).value<Key>(), Key::Clr4);
        // The holder keeps the clamped value, not the raw argument.
        QCOMPARE(settings.integer(Key::TxTimeout), 2);
    }

    // Each row gives one key, the text stored for it in the file, and the integer expected after
    // load().
    void storedValuesAreBroughtIntoRange_data() {
        QTest::addColumn<Key>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        // Values above or below the range clamp to 20440 or 1022. The between-steps row keeps
        // 5000, so values need not lie on any step.
        QTest::newRow("MaxRecords above") << Key::MaxRecords << "100000" << 20440;
        QTest::newRow("MaxRecords below") << Key::MaxRecords << "1000" << 1022;
        QTest::newRow("MaxRecords between steps") << Key::MaxRecords << "5000" << 5000;
        QTest::newRow("Decs above") << Key::Decs << "7" << 2;
        QTest::newRow("Decs 3") << Key::Decs << "3" << 2;
        QTest::newRow("TxTimeout below") << Key::TxTimeout << "1" << 2;
        // Both the 0x and $ hex prefixes are accepted. Text that is not a number, or is empty,
        // falls back to the default of 100 rather than becoming 0.
        QTest::newRow("TxTimeout 0x hex") << Key::TxTimeout << "0x1F4" << 500;
        QTest::newRow("TxTimeout $ hex") << Key::TxTimeout << "$1F4" << 500;
        QTest::newRow("TxTimeout letters") << Key::TxTimeout << "abc" << 100;
        QTest::newRow("TxTimeout empty") << Key::TxTimeout << "" << 100;
        QTest::newRow("RcTimeout above") << Key::RcTimeout << "20000" << 10000;
        QTest::newRow("tSetpoint above") << Key::tSetpoint << "71" << 70;
        QTest::newRow("tSetpoint below") << Key::tSetpoint << "-1" << 0;
        QTest::newRow("TimeRdDelay below") << Key::TimeRdDelay << "0" << 1;
        QTest::newRow("PaperOrient above") << Key::PaperOrient << "5" << 2;
        // -3 clamps up to -1, and -1 itself is accepted as a stored choice.
        QTest::newRow("PaperOrient below") << Key::PaperOrient << "-3" << -1;
        QTest::newRow("PaperOrient no choice") << Key::PaperOrient << "-1" << -1;
        QTest::newRow("MaxTCnt beyond the grid") << Key::MaxTCnt << "30" << 24;
        QTest::newRow("MaxTCnt negative") << Key::MaxTCnt << "-2" << 0;
        // A window size under its minimum falls back to the default (506 or 780), not to the
        // minimum. Top and Left are never limited here, because screen fitting handles position.
        QTest::newRow("Height below minimum") << Key::Height << "300" << 506;
        QTest::newRow("Width below minimum") << Key::Width << "100" << 780;
        QTest::newRow("Width large") << Key::Width << "1900" << 1900;
        QTest::newRow("Top off screen kept") << Key::Top << "-5000" << -5000;
        QTest::newRow("Left off screen kept") << Key::Left << "99999" << 99999;
        QTest::newRow("State minimised") << Key::State << "1" << 1;
        QTest::newRow("State maximised") << Key::State << "2" << 2;
        // Only 0, 1 and 2 are accepted states; any other number gives the default of 0.
        QTest::newRow("State unknown") << Key::State << "7" << 0;
        QTest::newRow("State negative") << Key::State << "-1" << 0;
        QTest::newRow("colour in hex") << Key::Clr5 << "$FF00" << 65280;
        // A colour outside 0 to 0xFFFFFF, whether too large or negative, falls back to its key's
        // default.
        QTest::newRow("colour beyond 24 bits") << Key::Clr1 << "16777216" << 255;
        QTest::newRow("colour negative") << Key::Clr7 << "-1" << 16765440;
        QTest::newRow("HintHidePause zero") << Key::HintHidePause << "0" << 0;
        // Any non-zero number reads as true (1). A word that is not a number keeps the key's own
        // default, which is why "yes" gives 1 for AutoRead but 0 for ExportAsText.
        QTest::newRow("boolean non-zero") << Key::ExcColsDis << "5" << 1;
        QTest::newRow("boolean zero") << Key::HintsEn << "0" << 0;
        QTest::newRow("boolean word true default") << Key::AutoRead << "yes" << 1;
        QTest::newRow("boolean word false default") << Key::ExportAsText << "yes" << 0;
        QTest::newRow("WatchDays above") << Key::WatchDays << "90" << 30;
        QTest::newRow("WatchDays zero") << Key::WatchDays << "0" << 1;
        // Tenths are held as whole tenths; the file holds the decimal number.
        QTest::newRow("tenths with a point") << Key::WatchRate << "0.8" << 8;
        QTest::newRow("tenths with a comma") << Key::WatchRate << "1,5" << 15;
        QTest::newRow("tenths whole number") << Key::WatchRise << "2" << 20;
        // 1.26 is 12.6 tenths and rounds to 13. Negative or very small values clamp to the minimum
        // of 1 tenth.
        QTest::newRow("tenths rounded") << Key::WatchRise << "1.26" << 13;
        QTest::newRow("tenths trailing point") << Key::WatchRise << "3." << 30;
        QTest::newRow("tenths spaces") << Key::WatchRise << " 2.5 " << 25;
        QTest::newRow("tenths below") << Key::WatchRate << "0.01" << 1;
        QTest::newRow("tenths negative") << Key::WatchRate << "-3" << 1;
        QTest::newRow("tenths above") << Key::WatchRate << "75" << 100;
        // A long but parseable number clamps to the maximum of 200. Ten digits with no point are
        // not accepted as a number at all, so the default of 10 is used.
        QTest::newRow("tenths huge") << Key::WatchRise << "99999999.9" << 200;
        QTest::newRow("tenths too long is no number") << Key::WatchRise << "9999999999" << 10;
        // Exponent, hex, nan and letters are not accepted for tenths, so WatchRate keeps its
        // default of 5.
        QTest::newRow("tenths exponent") << Key::WatchRate << "1e1" << 5;
        QTest::newRow("tenths hex") << Key::WatchRate << "$A" << 5;
        QTest::newRow("tenths letters") << Key::WatchRate << "fast" << 5;
        QTest::newRow("tenths nan") << Key::WatchRate << "nan" << 5;
        QTest::newRow("tenths empty") << Key::WatchRate << "" << 5;
    }
    // Builds a file holding only this key under its own section and name, so each row tests
    // exactly one stored text.
    void storedValuesAreBroughtIntoRange() {
        QFETCH(Key, key);
        QFETCH(QString, stored);
        QFETCH(int, expected);
        const Settings::KeyInfo& info = Settings::info(key);
        Folder folder(
            QString("[%1]\n%2=%3\n")
                .arg(QString::fromLatin1(info.section), QString::fromLatin1(info.name), stored)
                .toUtf8());
        Settings settings(folder.dir());
        settings.load();
        QCOMPARE(settings.integer(key), expected);
        // boolean() is checked for every key: it must be true exactly when the integer is
        // non-zero. For example, WatchRate 8 tenths gives true.
        QCOMPARE(int(settings.boolean(key)), int(expected != 0));
    }

    // The file's out-of-range texts must be replaced when saved: 5 becomes 2 and 100000 becomes
    // 20440.
    void savedValueIsTheClampedOne() {
        Folder folder("[Options]\nPaperOrient=5\nMaxRecords=100000\n");
        Settings settings(folder.dir());
        settings.load();
        QVERIFY(settings.save());
        const QByteArray saved = folder.contents();
        // The leading newline makes the key match only at the start of a line.
        QVERIFY(saved.contains("\nPaperOrient=2\n"));
        QVERIFY(saved.contains("\nMaxRecords=20440\n"));
    }

    void settersClampLikeLoading() {
        // No load() happens here, so the setters act on defaults and nothing is read from the
        // temporary folder.
        Settings settings(QDir::tempPath());
        settings.setInteger(Key::Decs, 9);
        QCOMPARE(settings.integer(Key::Decs), 2);
        settings.setInteger(Key::TxTimeout, -4);
        QCOMPARE(settings.integer(Key::TxTimeout), 2);
        // The arguments are left, top, width and height. 500 and 300 are below the size minimums,
        // so they become the defaults 780 and 506, while the position is kept as given.
        settings.setNormalBounds(10, 20, 500, 300);
        QCOMPARE(settings.integer(Key::Left), 10);
        QCOMPARE(settings.integer(Key::Top), 20);
        QCOMPARE(settings.integer(Key::Width), 780);
        QCOMPARE(settings.integer(Key::Height), 506);
    }

    void windowStateOnSave_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("normal") << 0 << QByteArray("State=0");
        // A minimised window is written as normal, so the next start does not open minimised.
        // Maximised is kept.
        QTest::newRow("minimised is written as normal") << 1 << QByteArray("State=0");
        QTest::newRow("maximised") << 2 << QByteArray("State=2");
    }
    void windowStateOnSave() {
        QFETCH(int, state);
        QFETCH(QByteArray, written);
        Folder folder;
        Settings settings(folder.dir());
        settings.load();
        // The window remembers its last normal-state bounds, then is minimised or maximised.
        settings.setNormalBounds(100, 50, 900, 600);
        settings.setInteger(Key::State, state);
        QVERIFY(settings.save());
        // The file's order is Top, Left, Height, Width, State, unlike the left-top-width-height
        // argument order of setNormalBounds.
        QVERIFY(folder.contents().startsWith("[Window]\nTop=50\nLeft=100\nHeight=600\nWidth=900\n" +
                                             written + "\n"));
    }

    void existingFileKeepsItsOrderAndForeignEntries() {
        // The file has CRLF line ends, a comment line, an unknown key in a known section and an
        // unknown section, all of which must survive saving.
        Folder folder("; written by hand\r\n"
                      "[Options]\r\n"
                      "Decs=2\r\n"
                      "Custom=keep me\r\n"
                      "HintsEn=0\r\n"
                      "\r\n"
                      "[Window]\r\n"
                      "Width=1000\r\n"
                      "Top=10\r\n"
                      "\r\n"
                      "[Foreign]\r\n"
                      "Key=value\r\n");
        Settings settings(folder.dir());
        settings.load();
        QCOMPARE(settings.integer(Key::Decs), 2);
        QCOMPARE(settings.boolean(Key::HintsEn), false);
        QCOMPARE(settings.integer(Key::Width), 1000);
        QVERIFY(settings.save());
        // Present lines stay where they are. Missing keys of an existing section are appended at
        // its end in table order. Absent sections follow the whole file in table order, and CRLF
        // is used throughout.
        const QByteArray expected =
            QString("; written by hand\r\n"
                    "[Options]\r\n"
                    "Decs=2\r\n"
                    "Custom=keep me\r\n"
                    "HintsEn=0\r\n"
                    "tSetpoint=35\r\n"
                    "MaxRecords=5110\r\n"
                    "MaxTCnt=3\r\n"
                    "TimeRdDelay=500\r\n"
                    "AutoSynchr=1\r\n"
                    "AutoRead=1\r\n"
                    "ExcColsDis=0\r\n"
                    "ExportAsText=0\r\n"
                    "ReportHeader1=Карта температурного режима\r\n"
                    "ReportHeader2=склада напольного хранения N-ского КХП\r\n"
                    "PaperOrient=2\r\n"
                    "HintHidePause=6000\r\n"
                    "\r\n"
                    "[Window]\r\n"
                    "Width=1000\r\n"
                    "Top=10\r\n"
                    "Left=274\r\n"
                    "Height=506\r\n"
                    "State=0\r\n"
                    "\r\n"
                    "[Foreign]\r\n"
                    "Key=value\r\n"
                    "\r\n"
                    "[Connection]\r\n"
                    "TxTimeout=100\r\n"
                    "RcTimeout=4000\r\n"
                    "\r\n"
                    "[Colors]\r\n"
                    "Clr1=255\r\n"
                    "Clr2=2468860\r\n"
                    "Clr3=65535\r\n"
                    "Clr4=259525\r\n"
                    "Clr5=65280\r\n"
                    "Clr6=9239810\r\n"
                    "Clr7=16765440\r\n"
                    "\r\n"
                    "[SelfHeating]\r\n"
                    "WatchDays=3\r\n"
                    "WatchRate=0.5\r\n"
                    "WatchRise=1.0\r\n")
                .toUtf8();
        QCOMPARE(folder.contents(), expected);
    }

    // The loader must recognise these non-UTF-8 bytes as CP1251 text. The absent ReportHeader1
    // keeps its default, and saving writes the header as UTF-8.
    void cp1251ReportHeaderIsReadAndSavedAsUtf8() {
        // "склада №5 «Ёлка»" in CP1251, as the old program wrote it.
        Folder folder("[Options]\r\nReportHeader2="
                      "\xF1\xEA\xEB\xE0\xE4\xE0\x20\xB9\x35\x20\xAB\xA8\xEB\xEA\xE0\xBB"
                      "\r\n");
        Settings settings(folder.dir());
        settings.load();
        QCOMPARE(settings.text(Key::ReportHeader2), QString("склада №5 «Ёлка»"));
        QCOMPARE(settings.text(Key::ReportHeader1), QString("Карта температурного режима"));
        QVERIFY(settings.save());
        QVERIFY(folder.contents().contains(QString("ReportHeader2=склада №5 «Ёлка»\r\n").toUtf8()));
    }

    void emptyHeaderStaysEmpty() {
        // An empty text value is kept as empty, unlike numbers, where an empty value means the
        // default.
        Folder folder("[Options]\nReportHeader1=\n");
        Settings settings(folder.dir());
        settings.load();
        QCOMPARE(settings.text(Key::ReportHeader1), QString());
    }

    // A second Settings on the same folder rereads what the first saved. The header's spaces and
    // quotes must come back unchanged.
    void valuesSurviveSaveAndLoad() {
        Folder folder;
        Settings settings(folder.dir());
        settings.load();
        settings.setInteger(Key::Clr3, 0x123456);
        settings.setBoolean(Key::AutoRead, false);
        settings.setText(Key::ReportHeader1, " Склад \"Север\" ");
        settings.setInteger(Key::HintHidePause, 250);
        QVERIFY(settings.save());
        Settings reread(folder.dir());
        reread.load();
        QCOMPARE(reread.integer(Key::Clr3), 0x123456);
        QCOMPARE(reread.boolean(Key::AutoRead), false);
        QCOMPARE(reread.text(Key::ReportHeader1), QString(" Склад \"Север\" "));
        QCOMPARE(reread.integer(Key::HintHidePause), 250);
    }

    // The watch's numbers with one decimal go to the file as decimal texts and come back
    // the same; the other sections are not touched by them.
    void tenthsSurviveSaveAndLoad_data() {
        // Each row gives the double passed to setReal, the whole tenths expected to be held, and
        // the line expected in the file.
        QTest::addColumn<double>("set");
        QTest::addColumn<int>("tenths");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("0.7") << 0.7 << 7 << QByteArray("WatchRate=0.7");
        QTest::newRow("rounded to a tenth") << 1.26 << 13 << QByteArray("WatchRate=1.3");
        QTest::newRow("whole") << 4.0 << 40 << QByteArray("WatchRate=4.0");
        QTest::newRow("brought into range") << 0.0 << 1 << QByteArray("WatchRate=0.1");
        // 1e12 clamps to the maximum of 100 tenths and is written as 10.0. 0.0 clamps to the
        // minimum of 1 tenth and is written as 0.1.
        QTest::newRow("largest") << 1e12 << 100 << QByteArray("WatchRate=10.0");
    }
    void tenthsSurviveSaveAndLoad() {
        QFETCH(double, set);
        QFETCH(int, tenths);
        QFETCH(QByteArray, written);
        // The file starts with Options only. The saved file must begin with that section unchanged
        // and gain [SelfHeating] later.
        Folder folder("[Options]\nDecs=2\n");
        Settings settings(folder.dir());
        settings.load();
        settings.setReal(Key::WatchRate, set);
        QCOMPARE(settings.integer(Key::WatchRate), tenths);
        QVERIFY(settings.save());
        const QByteArray saved = folder.contents();
        QVERIFY2(saved.contains("\n[SelfHeating]\n"), saved.constData());
        QVERIFY2(saved.contains("\n" + written + "\n"), saved.constData());
        QVERIFY(saved.startsWith("[Options]\nDecs=2\n"));
        Settings reread(folder.dir());
        reread.load();
        QCOMPARE(reread.integer(Key::WatchRate), tenths);
        // real() returns exactly the held tenths divided by ten.
        QCOMPARE(reread.real(Key::WatchRate), tenths / 10.0);
    }

    void tenthsText_data() {
        QTest::addColumn<int>("tenths");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0.0";
        QTest::newRow("half") << 5 << "0.5";
        QTest::newRow("negative") << -15 << "-1.5";
        // Always one decimal digit, even for INT_MIN, whose magnitude does not fit in an int.
        QTest::newRow("smallest int") << INT_MIN << "-214748364.8";
    }
    void tenthsText() {
        QFETCH(int, tenths);
        QFETCH(QString, text);
        QCOMPARE(Settings::tenthsText(tenths), text);
        // Only values away from the int limit are parsed back. The INT_MIN text has more digits
        // than parseTenths accepts, so that row checks formatting alone.
        if (tenths > -1000000000)
            QCOMPARE(Settings::parseTenths(text), std::optional<int>(tenths));
    }

    void unwritableFileGivesTheUserMessage() {
        QTemporaryDir dir;
        // The subfolder "gone" is never created, so saving into it fails. The message names the
        // file with native separators.
        const QString folder = dir.filePath("gone");
        Settings settings(folder);
        settings.load();
        QVERIFY(!settings.save());
        QCOMPARE(
            settings.errorText(),
            QString("Unable to write to %1").arg(QDir::toNativeSeparators(folder + "/ROF2.ini")));
    }

    void fullDiskKeepsTheOldSettings() {
        Folder folder(kAllDefaults);
        Settings settings(folder.dir());
        settings.load();
        // 3000 two-byte UTF-8 characters make the new file far larger than the old one plus 100
        // bytes.
        settings.setText(Key::ReportHeader1, QString(3000, u'Я'));
        bool saved = true;
        {
            // While full is in scope, the test relies on writes past this size failing. The limit
            // is lifted before the checks.
            FileSizeLimit full(kAllDefaults.size() + 100);
            QVERIFY(full.ok());
            saved = settings.save();
        }
        QVERIFY(!saved);
        QCOMPARE(settings.errorText(),
                 "Unable to write to " + QDir::toNativeSeparators(folder.path()));
        // A failed save must leave the previous file byte for byte as it was.
        QCOMPARE(folder.contents(), kAllDefaults);
    }

    // Each row gives the stored rectangle, the available screen rectangles and the rectangle
    // expected after fitting.
    void windowIsFittedToTheScreens_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QList<QRect> one{QRect(0, 0, 1920, 1040)};
        // Two screens side by side; the right one smaller and lower.
        const QList<QRect> two{QRect(0, 0, 1920, 1040), QRect(1920, 200, 1280, 984)};
        QTest::newRow("fits: unchanged")
            << QRect(274, 240, 780, 506) << one << QRect(274, 240, 780, 506);
        QTest::newRow("huge size")
            << QRect(274, 240, 100000, 100000) << one << QRect(0, 0, 1920, 1040);
        // Huge coordinates must not overflow. The window is pushed to the bottom-right of the
        // screen: 1920 - 780 = 1140 and 1040 - 506 = 534.
        QTest::newRow("largest int")
            << QRect(2000000000, 2000000000, 780, 506) << one << QRect(1140, 534, 780, 506);
        QTest::newRow("off to the left and above")
            << QRect(-5000, -3000, 900, 600) << one << QRect(0, 0, 900, 600);
        // 1500 + 900 runs past 1920, so the window moves left to x = 1920 - 900 = 1020.
        QTest::newRow("hanging over the right edge")
            << QRect(1500, 100, 900, 600) << one << QRect(1020, 100, 900, 600);
        // When the screen is smaller than the minimum window, the size stays at the minimum and
        // the window is placed at the screen's origin.
        QTest::newRow("screen below the minimum keeps the minimum")
            << QRect(50, 50, 1000, 700) << QList<QRect>{QRect(0, 0, 640, 480)}
            << QRect(0, 0, 780, 506);
        QTest::newRow("on the second screen")
            << QRect(2100, 300, 800, 600) << two << QRect(2100, 300, 800, 600);
        // A window too big for the screen it sits on becomes that screen's whole rectangle, here
        // the second screen's.
        QTest::newRow("too big for the second screen")
            << QRect(2000, 250, 1900, 1200) << two << QRect(1920, 200, 1280, 984);
        // This window overlaps the only screen, so it is moved fully inside it: 1920 - 800 = 1120
        // and 1040 - 600 = 440.
        QTest::newRow("screen that is gone: onto the one it overlaps")
            << QRect(1700, 900, 800, 600) << one << QRect(1120, 440, 800, 600);
    }
    void windowIsFittedToTheScreens() {
        QFETCH(QRect, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // fitToScreens is static, takes position and size separately and returns the fitted
        // rectangle, so no window or real screen is needed.
        QCOMPARE(Settings::fitToScreens(stored.x(), stored.y(), stored.width(), stored.height(),
                                        screens),
                 expected);
    }
};

// Runs every slot of TestSettings with the given command line and returns QTest's result, which is
// zero only when all tests pass.
int runSettingsTests(int argc, char** argv) {
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
