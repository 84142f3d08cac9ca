// The print command on the records tab: the status panels, the grid hidden while the
// report is rendered and shown again on every path, the preview left open beside the
// window, the orientation, the title's date, the time format it leaves behind, and the
// PDF saved from the preview, read back with the poppler tools.
#include "common/fakedialogs.h"
#include "output/pdftext.h"
#include "output/timeformat.h"
#include "viewfixture.h"
#include "views/reportpreview.h"

#include <QPrintPreviewDialog>
#include <QToolBar>

using namespace rof2;
using namespace rof2::test;

namespace {

const QDate kDay(2024, 5, 1);

// The records tab with a day of records, the print command over it and what it reported.
struct PrintFixture : ViewFixture {
    FakeDialogs dialogs;
    QWidget window;
    ReportPreview print{tab, options, dialogs, &window};
    QStringList status;         // "start" and the texts of the fourth panel, in order
    QList<bool> gridHiddenAtOk; // whether the grid was hidden when "OK" was shown
    QString pdf;

    explicit PrintFixture(int sensors = 3) {
        now = QDateTime(QDate(2024, 5, 2), QTime(12, 0, 33));
        print.ShowOperationStart = [this] { status << QStringLiteral("start"); };
        print.ShowState = [this](const QString& s) {
            status << s;
            gridHiddenAtOk << tab.dbg3->isHidden();
        };
        print.Now = [this] { return now; };
        print.AskPdfPath = [this](QWidget*, const QString&) { return pdf; };
        Podv(1, sensors);
        for (int i = 0; i < 6; ++i)
            Add(QDateTime(kDay, QTime(8 + i, 0)), 1, sensors, Levels(sensors, 20.0 + i));
        Add(QDateTime(now.date(), QTime(9, 30)), 1, sensors, Levels(sensors, 40.0));
        Refresh();
    }
    ~PrintFixture() { delete print.Preview(); }
    static std::vector<std::optional<double>> Levels(int n, double t) {
        return std::vector<std::optional<double>>(static_cast<size_t>(n), t);
    }
    // The date filter on a day of the list.
    void ChooseDay(const QDate& d) {
        tab.CombDate->setCurrentText(DateListText(d));
        tab.rgFiltDate->SetItemIndex(2);
        tab.CombDateChange();
    }
    QString SavedText() {
        pdf = QDir(tmp.path()).filePath(QStringLiteral("saved"));
        if (!print.SavePdf())
            return {};
        return PdfText(pdf + QStringLiteral(".pdf"));
    }
};

} // namespace

class TstReportPreview : public QObject {
    Q_OBJECT
private slots:
    void footerTimeLosesItsSeconds();
    void previewStaysOpenBesideTheWindow();
    void orientation_data();
    void orientation();
    void todayShowsTheSelectorsDate();
    void keepsTheRowsItWasOpenedWith();
    void failureShowsTheGridAgain();
    void unwritablePdf();
};

void TstReportPreview::keepsTheRowsItWasOpenedWith() {
    // An import while the preview is open changes the view, not what the preview prints.
    PrintFixture f;
    f.ChooseDay(kDay);
    f.print.actPrintExecute();
    f.Add(QDateTime(kDay, QTime(21, 15)), 1, 3, PrintFixture::Levels(3, 25.0));
    f.Refresh();
    f.ChooseDay(kDay);
    QCOMPARE(f.tab.RecordCount(), 7);
    const QString text = f.SavedText();
    QVERIFY(text.contains(QStringLiteral("13:00")));
    QVERIFY(!text.contains(QStringLiteral("21:15")));
    // The next print command takes the view as it is then.
    f.print.actPrintExecute();
    QVERIFY(f.SavedText().contains(QStringLiteral("21:15")));
}

void TstReportPreview::previewStaysOpenBesideTheWindow() {
    PrintFixture f;
    f.ChooseDay(kDay);
    QVERIFY(f.actPrint.isEnabled());
    f.print.actPrintExecute();

    // "Печать", "выполняется..." first; "OK" when the pages are rendered, the grid hidden.
    QCOMPARE(f.status.value(0), QStringLiteral("start"));
    QCOMPARE(f.status.value(1), QStringLiteral("OK"));
    QCOMPARE(f.gridHiddenAtOk.value(0), true);
    QVERIFY(!f.tab.dbg3->isHidden());

    QPrintPreviewDialog* preview = f.print.Preview();
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    QVERIFY(!preview->isModal());
    QCOMPARE(preview->windowModality(), Qt::NonModal);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The preview's own tool bar carries the PDF command.
    QAction* save = f.print.SavePdfAction();
    QVERIFY(save);
    QCOMPARE(save->text(), QStringLiteral("Сохранить в PDF"));
    QVERIFY(preview->findChild<QToolBar*>()->actions().contains(save));

    // The saved file is the day as the preview shows it, the file name made whole.
    f.pdf = QDir(f.tmp.path()).filePath(QStringLiteral("day"));
    save->trigger();
    const QString text = PdfText(f.pdf + QStringLiteral(".pdf"));
    QVERIFY2(text.contains(QStringLiteral("за 01.05.2024")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Карта температурного режима")));
    QVERIFY(text.contains(QStringLiteral("Время")));
    for (int h = 8; h < 14; ++h)
        QVERIFY(text.contains(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'))));
    QVERIFY(!text.contains(QStringLiteral("09:30"))); // another day
    QVERIFY(f.dialogs.boxes.empty());

    // A second command replaces the first preview.
    QPointer<QPrintPreviewDialog> first = preview;
    f.print.actPrintExecute();
    QVERIFY(first.isNull());
    QVERIFY(f.print.Preview()->isVisible());
}

void TstReportPreview::orientation_data() {
    QTest::addColumn<int>("sensors");
    QTest::addColumn<int>("paperOrient");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("automatic, 16") << 16 << 2 << false;
    QTest::newRow("automatic, 17") << 17 << 2 << true;
    QTest::newRow("landscape, 3") << 3 << 0 << true;
    QTest::newRow("portrait, 24") << 24 << 1 << false;
}

void TstReportPreview::orientation() {
    QFETCH(int, sensors);
    QFETCH(int, paperOrient);
    QFETCH(bool, landscape);
    PrintFixture f(sensors);
    f.options.settings().setInteger(SettingKey::PaperOrient, paperOrient);
    f.ChooseDay(kDay);
    QCOMPARE(f.tab.MaxTCnt(), sensors);
    f.print.actPrintExecute();
    QCOMPARE(f.print.Printer().pageLayout().orientation(),
             landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    f.pdf = QDir(f.tmp.path()).filePath(QStringLiteral("o.pdf"));
    QVERIFY(f.print.SavePdf());
    QCOMPARE(ReadPdfInfo(f.pdf).Landscape(), landscape);
    QVERIFY(PdfText(f.pdf).contains(QStringLiteral("t°%1").arg(sensors)));

    // With no orientation chosen the printer keeps the one it has.
    f.options.settings().setInteger(SettingKey::PaperOrient, -1);
    const auto other = landscape ? QPageLayout::Portrait : QPageLayout::Landscape;
    f.print.Printer().setPageOrientation(other);
    f.print.actPrintExecute();
    QCOMPARE(f.print.Printer().pageLayout().orientation(), other);
}

void TstReportPreview::todayShowsTheSelectorsDate() {
    // "текущие сутки" prints today's rows under whatever date the selector shows.
    PrintFixture f;
    f.tab.CombDate->setCurrentText(DateListText(kDay));
    f.tab.rgFiltDate->SetItemIndex(1);
    QVERIFY(f.actPrint.isEnabled());
    QCOMPARE(f.tab.RecordCount(), 1);
    f.print.actPrintExecute();
    const QString text = f.SavedText();
    QVERIFY2(text.contains(QStringLiteral("за 01.05.2024")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("09:30")));
    QVERIFY(text.contains(QStringLiteral("40.0 >")));
}

void TstReportPreview::footerTimeLosesItsSeconds() {
    // Until the first print the program writes times in the system's long format; the
    // command sets "hh:mm" for the rest of the run. The fixture's clock has seconds.
    QCOMPARE(LongTimeFormat(), SystemLongTimeFormat());
    PrintFixture f;
    f.ChooseDay(kDay);
    f.print.actPrintExecute();
    QCOMPARE(LongTimeFormat(), QStringLiteral("hh:mm"));
    const QString text = f.SavedText();
    QVERIFY2(text.contains(QStringLiteral("Распечатано 02.05.2024 в 12:00 ")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("12:00:33")));
}

void TstReportPreview::failureShowsTheGridAgain() {
    // Paper too small for even one row: the rendering fails, the box says why, and the
    // grid comes back.
    PrintFixture f;
    f.ChooseDay(kDay);
    f.print.Printer().setPageSize(
        QPageSize(QSizeF(40, 20), QPageSize::Millimeter, {}, QPageSize::ExactMatch));
    f.print.actPrintExecute();
    QCOMPARE(f.dialogs.boxes.size(), size_t(1));
    QCOMPARE(f.dialogs.boxes[0].caption, QStringLiteral("Сервис для РОФ-2"));
    QVERIFY2(f.dialogs.boxes[0].text.startsWith(QStringLiteral("Отчет не помещается на страницу")),
             qPrintable(f.dialogs.boxes[0].text));
    QCOMPARE(f.dialogs.boxes[0].icon, DialogService::Icon::Error);
    QVERIFY(!f.tab.dbg3->isHidden());
    QCOMPARE(f.status.value(1), QStringLiteral("OK"));
}

void TstReportPreview::unwritablePdf() {
    PrintFixture f;
    f.ChooseDay(kDay);
    f.print.actPrintExecute();
    f.pdf = QDir(f.tmp.path()).filePath(QStringLiteral("no/such/folder/r.pdf"));
    QVERIFY(!f.print.SavePdf());
    QCOMPARE(f.dialogs.boxes.size(), size_t(1));
    QVERIFY2(
        f.dialogs.boxes[0].text.startsWith(QStringLiteral("Не удалось сохранить отчет в файл ")),
        qPrintable(f.dialogs.boxes[0].text));
    // The user cancelling the file dialog is no failure.
    f.pdf.clear();
    QVERIFY(!f.print.SavePdf());
    QCOMPARE(f.dialogs.boxes.size(), size_t(1));
}

QTEST_MAIN(TstReportPreview)
#include "tst_reportpreview.moc"
