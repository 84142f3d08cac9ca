#pragma once
// The self-heating tab: the warming spots found in the records, worst first, with the
// window and the limits they were judged by; choosing one shows the readings of its
// levels over the window. After an import the window asks it for the new findings
// (those not found before) to say so in the status bar and in the tab's caption.
#include "database/recordrow.h"
#include "models/selfheating.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>

class QLabel;
class QTableWidget;

namespace rof2 {
class GraphChart;
class GraphView;
} // namespace rof2

namespace rof2 {

class RecordsModel;
class Settings;

class SelfHeatingTab : public QWidget {
    Q_OBJECT
public:
    explicit SelfHeatingTab(Settings& settings, QWidget* parent = nullptr);

    static QString Caption(int count); // "Самосогревание", "Самосогревание (2)"
    static QString NewFindingsStatus(int count); // "Нагрев: +2", in the status bar
    static QString NewFindingsText(int count); // its hint: "Самосогревание: новых находок 2"

    // Follows the records view's rows (every row of the table, as the store's reader gave
    // them): each time they are read again the findings are worked out again.
    void FollowRecords(const RecordsModel& model);
    // Rows of its own instead (a caller without a records view).
    void SetRecords(std::vector<RecordRow> rows);
    // After an import: says in the status line how many findings are new, i.e. were not
    // there when the rows were first read or at the last import. Returns that number.
    int AnnounceNew();

    const WatchResult& Result() const { return result_; }
    // Chooses finding `row` (worst first) and shows its readings.
    void ChooseFinding(int row);

    // A label for the window's status bar, owned by the caller once added there.
    QLabel* StatusLabel() const { return statusLabel_; }
    // The tab's caption changed (the window's tab widget shows it).
    std::function<void(const QString&)> SetCaption;

    QLabel* lblWindow;
    QTableWidget* grFindings; // the findings, worst first
    QLabel* lblReadings;
    QTableWidget* grReadings; // the chosen finding's readings: time, then one column per level
    GraphChart* Chart1;       // the same readings as lines over the window
    GraphView* Chart1View;

private:
    void RowsChanged();
    void Recompute();
    void FillFindings();
    void ShowReadings(const Finding* f);

    Settings& settings_;
    const RecordsModel* model_ = nullptr;
    std::vector<RecordRow> rows_; // without a model
    WatchResult result_;
    // The findings the user has been told of (or that were there from the start): an import
    // announces only the others.
    std::set<QString> known_;
    bool baseline_ = false;
    QString chosen_; // the key of the chosen finding
    QLabel* statusLabel_;
};

} // namespace rof2
