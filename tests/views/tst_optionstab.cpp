// The options tab: loading and saving its settings with their limits, the number
// fields that move by arrows only (and the locked one that beeps), the report
// headers' typing limit, the colour table's editing and reset, and the hints.
#include "models/optionmodel.h"
#include "settings/settings.h"
#include "views/optionstab.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace rof2;
using K = Settings::Key;

namespace {

// The members are built in declaration order, and each needs the one before it. The temporary
// directory comes first, then the settings in it, then the model over the settings, then the tab
// over the model. Reordering them would hand a constructor an unbuilt object.
struct Fixture {
    QTemporaryDir tmp;
    // The one holder of the values: the model and the tab work on it.
    Settings settings{tmp.path()};
    OptionModel options{settings};
    OptionsTab tab{options};
    // This counts calls of the tab's beep, so tests can check how often an input was refused.
    int beeps = 0;
    Fixture() {
        // The injected lambda replaces the tab's beep, so each refusal adds one to beeps and makes
        // no sound.
        tab.SetBeep([this] { ++beeps; });
    }

    // Writes the file and loads it; the tab follows what the settings load.
    Settings& Load(const QByteArray& options, const QByteArray& colors = {}) {
        // The file gets the settings' own file name in the temporary directory, and WriteOnly
        // truncates it, so each Load replaces what an earlier one wrote.
        QFile f(tmp.filePath(QString::fromLatin1(Settings::kFileName)));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the settings file");
        // Colors is written before Options. The options text may itself open further sections, as
        // the watchLimits test does with [SelfHeating].
        f.write("[Colors]\r\n" + colors + "[Options]\r\n" + options);
        f.close();
        // The widgets are not set directly here. The test relies on the tab picking up whatever
        // the settings load.
        settings.load();
        return settings;
    }
};

} // namespace

class TstOptionsTab : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void loadClamps_data();
    void loadClamps();
    void loadAndSave();
    void arrowsOnly();
    void lockedFieldBeeps();
    void headerTypingLimit();
    void colourEditing();
    void colourResetAfterEdits();
    void formats();
    void hints();
    void watchLimits_data();
    void watchLimits();
};

// With no settings file, these are the values the tab starts with. Colours are compared through
// ToStored, which packs red in the low byte, then green times 256, then blue times 65536.
void TstOptionsTab::defaults() {
    Fixture f;
    QCOMPARE(f.tab.seTmax->value(), 35);
    QCOMPARE(f.tab.seDecimals->value(), 1);
    QCOMPARE(f.tab.seMaxRecords->value(), 5110);
    QVERIFY(f.tab.cbAutoRead->isChecked());
    QVERIFY(f.tab.cbAutoSync->isChecked());
    QVERIFY(!f.tab.chkExcColsDis->isChecked());
    QVERIFY(!f.tab.chkAsText->isChecked());
    QVERIFY(f.tab.CBHints->isChecked());
    QCOMPARE(f.tab.leHeader1->text(), QStringLiteral("Карта температурного режима"));
    QCOMPARE(f.tab.leHeader2->text(), QStringLiteral("склада напольного хранения N-ского КХП"));
    QCOMPARE(f.tab.rgOrient->ItemIndex(), 2);
    QCOMPARE(f.options.Colour(2), QColor(252, 171, 37));
    QCOMPARE(OptionModel::ToStored(f.options.Colour(7)), 16765440);
}

// Each loaded value out of range is brought into the field's limits. For example, Decs=3 shows 2,
// Decs=-1 shows 0, and tSetpoint=80 shows 70. Orientation 5 becomes 2, while -3 becomes -1,
// meaning no button is chosen.
void TstOptionsTab::loadClamps_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    QTest::newRow("max records 1000") << QByteArray("MaxRecords=1000") << "seMaxRecords" << 1022;
    QTest::newRow("max records 30000") << QByteArray("MaxRecords=30000") << "seMaxRecords" << 20440;
    QTest::newRow("decimals 3") << QByteArray("Decs=3") << "seDecimals" << 2;
    QTest::newRow("decimals -1") << QByteArray("Decs=-1") << "seDecimals" << 0;
    QTest::newRow("setpoint 80") << QByteArray("tSetpoint=80") << "seTmax" << 70;
    QTest::newRow("orientation 5") << QByteArray("PaperOrient=5") << "rgOrient" << 2;
    QTest::newRow("orientation -3") << QByteArray("PaperOrient=-3") << "rgOrient" << -1;
    QTest::newRow("orientation 0") << QByteArray("PaperOrient=0") << "rgOrient" << 0;
}

void TstOptionsTab::loadClamps() {
    QFETCH(QByteArray, line);
    QFETCH(QString, field);
    QFETCH(int, value);
    Fixture f;
    f.Load(line + "\r\n");
    // For the orientation group, each of its three buttons is checked as well: only the button at
    // the index is on, and for -1 none is.
    if (field == QLatin1String("rgOrient")) {
        QCOMPARE(f.tab.rgOrient->ItemIndex(), value);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.tab.rgOrient->Item(i)->isChecked(), i == value);
    } else {
        // The field is found by object name, so the names in the data rows must match the spin
        // boxes' objectName.
        QCOMPARE(f.tab.findChild<QSpinBox*>(field)->value(), value);
    }
}

// Clr3 is given in hex with a '$' and Clr5 in decimal; both hold 0x123456. Both become red 0x56,
// green 0x34 and blue 0x12, since the low byte is red. Clr4 is not in the file, so it keeps its
// default.
void TstOptionsTab::loadAndSave() {
    Fixture f;
    // This 150-character header is longer than the 100 characters the field lets a user type, yet
    // it is loaded and shown unchanged.
    const QByteArray longHeader(150, 'a');
    Settings& s =
        f.Load("tSetpoint=40\r\nDecs=2\r\nAutoRead=0\r\nExcColsDis=1\r\nExportAsText=1\r\n"
               "HintsEn=0\r\nReportHeader1=" +
                   longHeader + "\r\nPaperOrient=1\r\n",
               "Clr3=$123456\r\nClr5=1193046\r\n");
    QCOMPARE(f.options.Setpoint(), 40);
    QCOMPARE(f.options.Decimals(), 2);
    QCOMPARE(f.options.Colour(3), QColor(0x56, 0x34, 0x12));
    QCOMPARE(f.options.Colour(5), QColor(0x56, 0x34, 0x12));
    QCOMPARE(f.options.Colour(4), QColor(197, 245, 3));
    QVERIFY(!f.tab.cbAutoRead->isChecked());
    QVERIFY(f.tab.chkExcColsDis->isChecked());
    QVERIFY(f.tab.chkAsText->isChecked());
    QVERIFY(!f.tab.CBHints->isChecked());
    QCOMPARE(f.tab.leHeader1->text(), QString::fromLatin1(longHeader)); // shown whole
    QCOMPARE(f.tab.rgOrient->ItemIndex(), 1);

    // Changes are the settings' at once: nothing is copied back at the exit.
    f.options.SetColour(1, QColor(1, 2, 3));
    // Setting the colour writes the settings at once. Here 1 + 2·256 + 3·65536 gives 197121.
    QCOMPARE(s.integer(K::Clr1), 1 + 2 * 256 + 3 * 65536);
    QCOMPARE(s.integer(K::Clr3), 0x123456);
    QCOMPARE(s.integer(K::Clr7), 16765440);
    QCOMPARE(s.integer(K::tSetpoint), 40);
    QCOMPARE(s.integer(K::Decs), 2);
    QCOMPARE(s.boolean(K::AutoRead), false);
    QCOMPARE(s.boolean(K::ExcColsDis), true);
    QCOMPARE(s.boolean(K::HintsEn), false);
    QCOMPARE(s.text(K::ReportHeader1), QString::fromLatin1(longHeader));
    QCOMPARE(s.integer(K::PaperOrient), 1);
}

// Typing "50" is ignored. Up moves 35 to 36, and PageDown moves back one step rather than a page.
// Each step emits formatsChanged, which gives two signals.
void TstOptionsTab::arrowsOnly() {
    Fixture f;
    QSignalSpy formats(&f.options, &OptionModel::formatsChanged);
    f.tab.seTmax->setFocus();
    QTest::keyClicks(f.tab.seTmax, QStringLiteral("50"));
    QCOMPARE(f.tab.seTmax->value(), 35); // typing changes nothing
    QTest::keyClick(f.tab.seTmax, Qt::Key_Up);
    QCOMPARE(f.tab.seTmax->value(), 36);
    QCOMPARE(f.options.Setpoint(), 36);
    QTest::keyClick(f.tab.seTmax, Qt::Key_PageDown); // still one step
    QCOMPARE(f.tab.seTmax->value(), 35);
    QCOMPARE(formats.count(), 2);
    // Decimals starts at 1. The first step gives 2, and the second stays at 2, the upper limit.
    // None of this beeps.
    f.tab.seDecimals->stepBy(1);
    f.tab.seDecimals->stepBy(1);
    QCOMPARE(f.options.Decimals(), 2);
    QCOMPARE(f.beeps, 0);
}

// The max-records field refuses three tries (Up, stepBy and typing a digit) and stays at 5110.
// Only two beeps are counted. Its steps are still reported as enabled, so the arrows do not look
// locked.
void TstOptionsTab::lockedFieldBeeps() {
    Fixture f;
    QTest::keyClick(f.tab.seMaxRecords, Qt::Key_Up);
    f.tab.seMaxRecords->stepBy(-1);
    QTest::keyClicks(f.tab.seMaxRecords, QStringLiteral("9"));
    QCOMPARE(f.tab.seMaxRecords->value(), 5110);
    QCOMPARE(f.beeps, 2);
    QVERIFY(f.tab.seMaxRecords->stepEnabled() != QAbstractSpinBox::StepNone);
}

// 98 characters plus "cdef" keeps only "cd", so typing stops at 100 characters.
void TstOptionsTab::headerTypingLimit() {
    Fixture f;
    f.tab.leHeader1->setText(QString(98, QLatin1Char('b')));
    f.tab.leHeader1->end(false);
    QTest::keyClicks(f.tab.leHeader1, QStringLiteral("cdef"));
    QCOMPARE(f.tab.leHeader1->text(), QString(98, QLatin1Char('b')) + QStringLiteral("cd"));
    // A longer loaded text stays whole; it can be shortened but not lengthened.
    f.Load("ReportHeader2=" + QByteArray(120, 'z') + "\r\n");
    QCOMPARE(f.tab.leHeader2->text().size(), 120);
    f.tab.leHeader2->end(false);
    QTest::keyClicks(f.tab.leHeader2, QStringLiteral("y"));
    QCOMPARE(f.tab.leHeader2->text().size(), 120);
    QTest::keyClick(f.tab.leHeader2, Qt::Key_Backspace);
    QCOMPARE(f.tab.leHeader2->text().size(), 119);
}

// PickColour is replaced so that no dialog opens. The stub records the colour it was offered and
// returns answer; an invalid answer stands for a cancelled dialog.
void TstOptionsTab::colourEditing() {
    Fixture f;
    ColorTable* t = f.tab.sgColors;
    QList<QColor> asked;
    QColor answer(9, 8, 7);
    t->PickColour = [&](const QColor& initial, QWidget*) {
        asked << initial;
        return answer;
    };
    QSignalSpy changed(&f.options, &OptionModel::coloursChanged);
    // Cells are laid out with one-pixel grid lines before and between them. So column c starts at
    // 1 + c·(width+1), and the centre adds half the width; rows work the same way with the height.
    auto cellCentre = [](int column, int row) {
        return QPoint(1 + column * (ColorTable::kColumnWidth + 1) + ColorTable::kColumnWidth / 2,
                      1 + row * (ColorTable::kRowHeight + 1) + ColorTable::kRowHeight / 2);
    };
    // Row 3 is offered its current colour, yellow, and takes the answer. coloursChanged fires only
    // for the two edits that change a colour, not for the title click or the cancel.
    QTest::mouseDClick(t, Qt::LeftButton, {}, cellCentre(1, 3));
    QCOMPARE(asked, QList<QColor>{QColor(255, 255, 0)});
    QCOMPARE(f.options.Colour(3), answer);
    // The label column edits its row too.
    QTest::mouseDClick(t, Qt::LeftButton, {}, cellCentre(0, 6));
    QCOMPARE(f.options.Colour(6), answer);
    // The title row does nothing; a cancelled dialog changes nothing.
    QTest::mouseDClick(t, Qt::LeftButton, {}, cellCentre(1, 0));
    QCOMPARE(asked.size(), 2);
    answer = QColor();
    QTest::mouseDClick(t, Qt::LeftButton, {}, cellCentre(1, 1));
    QCOMPARE(f.options.Colour(1), QColor(255, 0, 0));
    QCOMPARE(changed.count(), 2);
    // The table draws the colours it holds.
    const QImage img = t->grab().toImage();
    QCOMPARE(img.pixelColor(cellCentre(1, 3) + QPoint(30, 6)), QColor(9, 8, 7));
    QCOMPARE(img.pixelColor(cellCentre(1, 2) + QPoint(30, 6)), QColor(252, 171, 37));
    QCOMPARE(t->CellText(0, 0), QStringLiteral(" Диапазоны t°"));
    QCOMPARE(t->CellText(1, 0), QStringLiteral(" Цвета"));
    QCOMPARE(t->CellText(0, 2), QStringLiteral(" 40 ... 49.9°C"));
    QCOMPARE(t->CellText(0, 7), QStringLiteral(" ниже 0°C"));
    // Colour cells have no text; only the label column and the title row carry words.
    QCOMPARE(t->CellText(1, 4), QString());
}

// Rows 1, 3, 5 and 7 are changed first, then the menu action N1 is triggered. Afterwards all seven
// rows, edited or not, must hold their default stored values.
void TstOptionsTab::colourResetAfterEdits() {
    Fixture f;
    for (int k = 1; k <= 7; k += 2)
        f.options.SetColour(k, QColor(k, k, k));
    QCOMPARE(f.tab.sgColors->N1->text(), QStringLiteral("Вернуть к изначальным"));
    f.tab.sgColors->N1->trigger();
    const int stored[] = {255, 2468860, 65535, 259525, 65280, 9239810, 16765440};
    for (int k = 1; k <= 7; ++k)
        QCOMPARE(OptionModel::ToStored(f.options.Colour(k)), stored[k - 1]);
}

// The decimal count drives both the printf-style format and the display pattern. Zero decimals
// gives "%.0f" and "##0" with no point; two gives "%.2f" and "##0.00".
void TstOptionsTab::formats() {
    Fixture f;
    f.tab.seDecimals->setValue(0);
    QCOMPARE(f.options.TextFormat(), QStringLiteral("%.0f"));
    QCOMPARE(f.options.DisplayPattern(), QStringLiteral("##0"));
    f.tab.seDecimals->setValue(2);
    QCOMPARE(f.options.TextFormat(), QStringLiteral("%.2f"));
    QCOMPARE(f.options.DisplayPattern(), QStringLiteral("##0.00"));
    f.tab.seDecimals->setValue(1);
    QCOMPARE(f.options.DisplayPattern(), QStringLiteral("##0.0"));
}

// Each widget's "hint" property holds its text with \r\n line breaks. The colour table's tooltip
// has the same text with plain \n, and the hints checkbox has neither a hint nor a tooltip.
void TstOptionsTab::hints() {
    Fixture f;
    auto hint = [&f](const char* name) {
        return f.tab.findChild<QWidget*>(QLatin1String(name))->property("hint").toString();
    };
    QCOMPARE(hint("sgColors"), QStringLiteral("Двойной \"клик\" - редактировать цвет.\r\n"
                                              "Правая кнопка - вернуть цвета к  изначальным."));
    QCOMPARE(f.tab.sgColors->toolTip(),
             QStringLiteral("Двойной \"клик\" - редактировать цвет.\n"
                            "Правая кнопка - вернуть цвета к  изначальным."));
    QCOMPARE(hint("seTmax"), QStringLiteral("Максимально допустимая температура"));
    QCOMPARE(hint("seDecimals"),
             QStringLiteral("Количество цифр после десятичной точки в отображении температур"));
    QCOMPARE(hint("seMaxRecords"),
             QStringLiteral("Максимальное количество записей, хранимых в базе данных.\r\n"
                            "Уменьшение значения повышает быстродействие программы."));
    QCOMPARE(
        hint("cbAutoRead"),
        QStringLiteral("Автоматическое считывание замеров температуры из РОФ-2 при подключении."));
    QCOMPARE(hint("cbAutoSync"),
             QStringLiteral(
                 "Автоматическая синхронизация времени РОФ-2 с компьютером при подключении."));
    QCOMPARE(hint("chkExcColsDis"),
             QStringLiteral("Не показывать лишние столбцы на экране и в отчете.\r\n"
                            "Значительно снижает быстродействие программы."));
    QCOMPARE(hint("chkAsText"),
             QStringLiteral("Экспорт вместе с символами превышения температуры\r\n"
                            "и отсутствия датчиков."));
    QCOMPARE(hint("leHeader1"), QStringLiteral("Первая строка заголовка отчета"));
    QCOMPARE(hint("leHeader2"), QStringLiteral("Вторая строка заголовка отчета"));
    QCOMPARE(hint("rgOrient"), QStringLiteral("Выбор ориентации листа бумаги отчета"));
    QCOMPARE(hint("CBHints"), QString());
    QCOMPARE(f.tab.CBHints->toolTip(), QString());
    QCOMPARE(f.tab.lblColors->text(), QStringLiteral("Таблица цветов"));
    // The five check boxes run the hints switch.
    QSignalSpy clicks(&f.tab, &OptionsTab::checkBoxClicked);
    for (QCheckBox* c :
         {f.tab.cbAutoRead, f.tab.cbAutoSync, f.tab.chkExcColsDis, f.tab.chkAsText, f.tab.CBHints})
        c->click();
    QCOMPARE(clicks.count(), 5);
}

QTEST_MAIN(TstOptionsTab)

// The self-heating limits: read from their own section with one decimal, brought into
// their ranges, and the user's change is the setting's at once.
void TstOptionsTab::watchLimits_data() {
    // The "stored" row writes the rate with a decimal comma, "0,8", and it still reads as 0.8. The
    // out-of-range row brings days 0 up to 1, rate 50 down to 10.0 and rise -1 up to 0.0.
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("days");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("rise");
    QTest::newRow("defaults") << QByteArray() << 3 << 0.5 << 1.0;
    QTest::newRow("stored") << QByteArray("WatchDays=5\r\nWatchRate=0,8\r\nWatchRise=2.5\r\n") << 5
                            << 0.8 << 2.5;
    QTest::newRow("out of range") << QByteArray("WatchDays=0\r\nWatchRate=50\r\nWatchRise=-1\r\n")
                                  << 1 << 10.0 << 0.0;
}

void TstOptionsTab::watchLimits() {
    QFETCH(QByteArray, section);
    QFETCH(int, days);
    QFETCH(double, rate);
    QFETCH(double, rise);
    Fixture f;
    // Decs=1 sits in Options before the SelfHeating section begins, and the limit values follow in
    // their own section.
    Settings& s = f.Load("Decs=1\r\n[SelfHeating]\r\n" + section);
    QCOMPARE(f.tab.seWatchDays->value(), days);
    QCOMPARE(f.tab.seWatchRate->value(), rate);
    QCOMPARE(f.tab.seWatchRise->value(), rise);
    QCOMPARE(f.tab.seWatchRate->decimals(), 1);

    f.tab.seWatchRate->setValue(1.2);
    // Setting the rate to 1.2 makes integer() return 12 at once, yet the saved file line reads
    // 1.2.
    QCOMPARE(s.integer(K::WatchRate), 12);
    // One step up adds 0.1 to whatever the rise was loaded as, so it gives 1.1, 2.6 or 0.1 for the
    // three rows.
    f.tab.seWatchRise->stepUp();
    QCOMPARE(s.real(K::WatchRise), rise + 0.1);
    f.tab.seWatchDays->setValue(7);
    QCOMPARE(s.integer(K::WatchDays), 7);
    QVERIFY(s.save());
    QFile file(s.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must hold the section in this order, with days before rate and a decimal point in
    // the rate.
    QVERIFY(file.readAll().contains("[SelfHeating]\r\nWatchDays=7\r\nWatchRate=1.2\r\n"));
}

#include "tst_optionstab.moc"
