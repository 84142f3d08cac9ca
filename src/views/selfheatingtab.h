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

class Settings;

class SelfHeatingTab : public QWidget {
    Q_OBJECT
public:
    explicit SelfHeatingTab(Settings& settings, QWidget* parent = nullptr);

    static QString Caption(int count); // "Самосогревание", "Самосогревание (2)"
    static QString NewFindingsText(int count);

    // The records as the store's reader gave them (every row of the table). Computes the
    // findings again and returns how many of them were not among the last ones.
    int SetRecords(std::vector<RecordRow> rows);
    // After an import: the findings again, and the status line and the caption when some
    // of them are new. Returns the number of new findings.
    int ShowAfterImport(std::vector<RecordRow> rows);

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

private:
    void Recompute();
    void FillFindings();
    void ShowReadings(const Finding* f);

    Settings& settings_;
    std::vector<RecordRow> rows_;
    WatchResult result_;
    std::set<QString> known_; // keys of the findings shown before the last computation
    QLabel* statusLabel_;
};

} // namespace rof2
