// The print command in the real window: enabled by the date filter, it reports in the
// status bar, leaves the grid on screen and a preview open beside the window, and the
// preview saves the day shown as PDF.
#include "common/mainwindowfixture.h"
#include "output/pdftext.h"
#include "output/timeformat.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"
#include "views/reportpreview.h"

#include <QPrintPreviewDialog>
#include <QtTest>

using namespace rof2;
using namespace rof2::test;

class TstPrintCommand : public QObject {
    Q_OBJECT
private slots:
    void printsTheDayShown() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        QVERIFY(f.started);
        RecordsTab& tab = *w.recordsTab;
        QVERIFY(!w.actPrint->isEnabled()); // no date filter yet
        tab.rgFiltDate->SetItemIndex(2);   // the latest date of the list: today's records
        QVERIFY(w.actPrint->isEnabled());
        const QString day = tab.CombDate->currentText();
        QCOMPARE(day, QStringLiteral("14.12.2026"));

        w.actPrint->trigger();
        QCOMPARE(w.PanelText(2), QStringLiteral("Печать"));
        QCOMPARE(w.PanelText(3), QStringLiteral("OK"));
        QVERIFY(!tab.dbg3->isHidden());
        QCOMPARE(LongTimeFormat(), QStringLiteral("hh:mm"));
        auto* preview = w.findChild<QPrintPreviewDialog*>(QStringLiteral("ReportPreview"));
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QVERIFY(!preview->isModal());
        QVERIFY(f.dialogs.boxes.empty());

        // Saved from the preview: the day's rows, the window's clock in the footer.
        auto* print = w.findChild<ReportPreview*>();
        QVERIFY(print);
        const QString pdf = QDir(f.dataDir.path()).filePath(QStringLiteral("report.pdf"));
        print->AskPdfPath = [&](QWidget*, const QString& suggested) {
            return suggested.endsWith(QStringLiteral("Отчет 14.12.2026.pdf")) ? pdf : QString();
        };
        print->SavePdfAction()->trigger();
        const QString text = PdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("за 14.12.2026")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Распечатано 14.12.2026 в 13:05 ")));
        int rows = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (QRegularExpression(QStringLiteral("^\\s*\\d\\d:\\d\\d\\s+\\d+\\s"))
                    .match(line)
                    .hasMatch())
                ++rows;
        QCOMPARE(rows, tab.RecordCount());
        QCOMPARE(ReadPdfInfo(pdf).pages, 1);

        // The window closes with the preview open.
        w.close();
    }
};

QTEST_MAIN(TstPrintCommand)
#include "tst_printcommand.moc"
