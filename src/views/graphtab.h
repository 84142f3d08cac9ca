#pragma once
// The Graph tab (tsGraph, service mode only): the temperature of one suspension over time,
// drawn from the rows the records view shows. The status text st1 ("Нет данных") stands
// in for the chart when there is no point to draw; the bottom bar holds the suspension
// selector cbbPodvNum, one selection with the records view's CombPodvs, and the level
// selector cbbSensNum (levels 1 ... the suspension's sensor count and "все уровни").
#include "output/graphchart.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <vector>

namespace rof2 {

class GraphView;
class OptionModel;
class RecordsTab;

class GraphTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNoData = QStringLiteral("Нет данных");

    GraphTab(RecordsTab& records, OptionModel& options, QWidget* parent = nullptr);

    // Puts the tab's controls on the window's page `page` (tsGraph).
    void PlaceOn(QWidget* page);

    // The registered numbers in key order, the first selected (the registry's refresh).
    void FillSuspensionList(const std::vector<int>& numbers);

    // Entering the tab: the records view's choice of suspension, then a plot.
    void tsGraphShow();
    // Draws the rows the records view shows for the chosen suspension; the records view
    // takes the graph's choice first.
    void Plot();

    // The chosen level: 1 ... 24, or kAllLevels.
    int Level() const;
    // The suspension whose records are drawn: under "текущий №" the records view's
    // remembered one, else the one chosen here (-1 when none is).
    int DrawnSuspension() const;

    QLabel* st1; // "Нет данных"
    GraphChart* Chart1;
    GraphView* Chart1View;
    // The names of the lines when every level is drawn: beside the chart and scrolled when
    // the 24 levels do not fit its height (the chart's own legend would cut them off).
    QListWidget* lstLegend;
    QComboBox* cbbPodvNum;
    QComboBox* cbbSensNum;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FillLevels(int count);
    void FillLegend();

    RecordsTab& records_;
    OptionModel& options_;
    bool plotting_ = false;      // the records view's re-filtering is the plot's own
    bool replotPending_ = false; // new records seen, the plot follows
};

} // namespace rof2
