#pragma once
// The records tab over a store in a fresh folder, with its own print action, a
// recorder of the graph tab's visibility and a clock the test sets.
#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "models/optionmodel.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <vector>

namespace rof2::test {

inline DeviceDateTime At(const QDateTime& t) {
    return ToDeviceDateTime(t);
}

struct ViewFixture {
    QTemporaryDir tmp;
    Rof2Store store;
    OptionModel options;
    QAction actPrint{QStringLiteral("Печать")};
    RecordsTab tab{options};
    QDateTime now{QDate(2024, 5, 2), QTime(12, 0)};
    QList<bool> graphShown;
    int recN = 0;

    ViewFixture() {
        if (!store.Open(tmp.path()))
            qFatal("store: %s", qPrintable(store.ErrorText()));
        tab.SetStore(&store);
        tab.actPrint = &actPrint;
        actPrint.setEnabled(false);
        tab.ShowGraphTab = [this](bool on) { graphShown << on; };
        tab.Now = [this] { return now; };
        tab.resize(1000, 520);
    }

    void Add(const QDateTime& t, int podvN, int sensCnt, std::vector<std::optional<double>> levels,
             std::optional<double> tDev = 20.0) {
        RecordBlock r;
        r.dateTime = At(t);
        r.recN = static_cast<uint32_t>(++recN);
        r.podvN = podvN;
        r.sensCnt = sensCnt;
        r.tDev = tDev;
        for (size_t i = 0; i < levels.size(); ++i)
            r.t[i] = levels[i];
        if (store.InsertRecord(r) != Rof2Store::InsertResult::Inserted)
            qFatal("insert failed");
    }
    void Podv(int nomer, int sensCnt, const QString& comment = {}) {
        if (!store.InsertSuspension({nomer, sensCnt, comment}))
            qFatal("suspension refused");
    }
    // What the window does after an import.
    void Refresh() {
        tab.FillDateList();
        tab.tsRecordsShow();
    }
    void Show() {
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
    }

    QString Text(int row, int column) const {
        return tab.model->data(tab.model->index(row, column), Qt::DisplayRole).toString();
    }
    // Where a cell is drawn, in the grid's own coordinates (frozen columns on the overlay).
    QRect CellRect(int row, int column) const {
        QTableView* v = column < RecordsModel::kFrozenColumns ? tab.dbg3->Frozen() : tab.dbg3;
        const QRect r = v->visualRect(tab.model->index(row, column));
        return QRect(v->viewport()->mapTo(tab.dbg3, r.topLeft()), r.size());
    }
    // The fill of a cell, read from the grid as drawn, away from its text.
    QColor Fill(int row, int column) const {
        const QImage img = tab.dbg3->grab().toImage();
        const QRect r = CellRect(row, column);
        return img.pixelColor(r.right() - 1, r.bottom() - 1);
    }
    // Dark pixels in a part of a cell (text strokes).
    int DarkPixels(int row, int column, const QRect& part) const {
        const QImage img = tab.dbg3->grab().toImage();
        const QRect r = CellRect(row, column);
        int n = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                if (img.pixelColor(r.left() + x, r.top() + y).lightness() < 80)
                    ++n;
        return n;
    }
    QStringList DateItems() const {
        QStringList l;
        for (int i = 0; i < tab.CombDate->count(); ++i)
            l << tab.CombDate->itemText(i);
        return l;
    }
};

} // namespace rof2::test
