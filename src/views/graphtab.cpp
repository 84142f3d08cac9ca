/*
 * Builds the Graph tab: a "no data" label, a chart view with a legend list beside it, and a bottom
 * bar with the suspension and level selectors. Plot is the centre of the tab. It makes the records
 * view follow the suspension chosen here, works out which suspension and how many levels to draw,
 * and refills the level list. It then builds the lines from the rows the view shows, shows either
 * the chart or st1, and fills the legend. A reset of the records model schedules one deferred
 * replot, but only while the tab is visible. A non-spontaneous show syncs the suspension list with
 * the records view's CombPodvs and then plots.
 */
#include "views/graphtab.h"

#include "models/optionmodel.h"
#include "output/graphseries.h"
#include "views/graphview.h"
#include "views/hinttext.h"
#include "views/recordstab.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace rof2 {

GraphTab::GraphTab(RecordsTab& records, OptionModel& options, QWidget* parent)
    : QWidget(parent), records_(records), options_(options) {
    setObjectName(QStringLiteral("tsGraphContent"));

    st1 = new QLabel(kNoData, this);
    st1->setObjectName(QStringLiteral("st1"));
    st1->setAlignment(Qt::AlignCenter);
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(21);
    st1->setFont(big);
    st1->hide();

    Chart1 = new GraphChart;
    Chart1View = new GraphView(Chart1, this);
    // The format is read from the options at each hint, so a changed format applies to the next
    // hint without rebuilding the view.
    Chart1View->Format = [this] { return options_.Format(); };
    Chart1View->hide();
    lstLegend = new QListWidget(this);
    lstLegend->setObjectName(QStringLiteral("lstLegend"));
    lstLegend->setSelectionMode(QAbstractItemView::NoSelection);
    lstLegend->setFocusPolicy(Qt::NoFocus);
    lstLegend->setFrameShape(QFrame::NoFrame);
    lstLegend->setIconSize(QSize(24, 10));
    lstLegend->hide();

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlGraphBottom"));
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(6, 3, 6, 3);
    auto* suspensionLabel = new QLabel(QStringLiteral("№ подвески"), bar);
    cbbPodvNum = new QComboBox(bar);
    cbbPodvNum->setObjectName(QStringLiteral("cbbPodvNum"));
    cbbPodvNum->setPlaceholderText(QStringLiteral("XXX"));
    cbbPodvNum->setMinimumWidth(60);
    suspensionLabel->setBuddy(cbbPodvNum);
    SetHint(cbbPodvNum, QStringLiteral("Выбор № подвески"));
    auto* levelLabel = new QLabel(QStringLiteral("уровень"), bar);
    cbbSensNum = new QComboBox(bar);
    cbbSensNum->setObjectName(QStringLiteral("cbbSensNum"));
    cbbSensNum->setPlaceholderText(QStringLiteral("XXX"));
    cbbSensNum->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    levelLabel->setBuddy(cbbSensNum);
    SetHint(cbbSensNum, QStringLiteral("Выбор уровня"));
    bl->addWidget(suspensionLabel);
    bl->addWidget(cbbPodvNum);
    bl->addSpacing(16);
    bl->addWidget(levelLabel);
    bl->addWidget(cbbSensNum);
    bl->addStretch(1);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(st1);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(Chart1View, 1);
    middle->addWidget(lstLegend);
    lay->addLayout(middle, 1);
    lay->addWidget(bar);

    // Before the first plot, the level list offers level 1 and "all levels".
    FillLevels(1);
    // The user's choices only; the program's own changes of the lists plot nothing.
    connect(cbbPodvNum, &QComboBox::activated, this, [this] { Plot(); });
    connect(cbbSensNum, &QComboBox::activated, this, [this] { Plot(); });
    // New records (an import, the refresh button, the clearing) while the graph is on screen:
    // drawn again once the records view has read them.
    connect(records_.model, &QAbstractItemModel::modelReset, this, [this] {
        // A reset raised while Plot runs is its own re-filtering and is ignored. Several resets
        // before the deferred call fold into a single plot.
        if (plotting_ || replotPending_ || !isVisible())
            return;
        replotPending_ = true;
        // The zero timeout runs the plot only after control returns to the event loop.
        QTimer::singleShot(0, this, [this] {
            replotPending_ = false;
            // The tab may have been hidden between the reset and this call.
            if (isVisible())
                Plot();
        });
    });
    // A new setpoint moves its line at once; the decimals show in the next hint.
    connect(&options_, &OptionModel::formatsChanged, this,
            [this] { Chart1->SetSetpoint(options_.Setpoint()); });
}

void GraphTab::PlaceOn(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(this);
}

void GraphTab::FillSuspensionList(const std::vector<int>& numbers) {
    const QSignalBlocker block(cbbPodvNum);
    cbbPodvNum->clear();
    for (int n : numbers)
        cbbPodvNum->addItem(QString::number(n));
    // An index of -1 leaves the "XXX" placeholder shown.
    cbbPodvNum->setCurrentIndex(numbers.empty() ? -1 : 0);
}

void GraphTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Show events that come from the window system, such as restoring the window, are spontaneous
    // and leave the plot as it was.
    if (!e->spontaneous())
        tsGraphShow();
}

void GraphTab::tsGraphShow() {
    // The two lists are one selection by item index: the same items first.
    QStringList items;
    for (int i = 0; i < records_.CombPodvs->count(); ++i)
        items << records_.CombPodvs->itemText(i);
    QStringList own;
    for (int i = 0; i < cbbPodvNum->count(); ++i)
        own << cbbPodvNum->itemText(i);
    const QSignalBlocker block(cbbPodvNum);
    // The list is rebuilt only when its items differ, so an index in one list means the same
    // suspension in the other.
    if (own != items) {
        cbbPodvNum->clear();
        cbbPodvNum->addItems(items);
    }
    cbbPodvNum->setCurrentIndex(records_.CombPodvs->currentIndex());
    Plot();
}

int GraphTab::Level() const {
    const QVariant v = cbbSensNum->currentData();
    // With nothing chosen, the level defaults to 1.
    return v.isValid() ? v.toInt() : 1;
}

int GraphTab::DrawnSuspension() const {
    const RecordFilter& f = records_.Filter();
    if (f.suspension == RecordFilter::SuspensionCurrent)
        return f.rememberedSuspension;
    bool ok = false;
    const int n = cbbPodvNum->currentText().toInt(&ok);
    // A text that is not a number, such as an empty list, gives -1, and Plot then draws with one
    // level.
    return ok ? n : -1;
}

void GraphTab::FillLevels(int count) {
    // The level chosen stays chosen while the suspension has it; else the first level.
    const int chosen = Level();
    const QSignalBlocker block(cbbSensNum);
    cbbSensNum->clear();
    for (int level = 1; level <= count; ++level)
        cbbSensNum->addItem(GraphLevelText(level), level);
    cbbSensNum->addItem(GraphLevelText(kAllLevels), kAllLevels);
    const int i = cbbSensNum->findData(chosen);
    cbbSensNum->setCurrentIndex(i >= 0 ? i : 0);
}

void GraphTab::Plot() {
    // Sets plotting_ for the whole call and restores it on return, so the model resets caused by
    // the lines below schedule no second plot.
    const QScopedValueRollback<bool> busy(plotting_, true);
    // The records view takes the graph's choice and filters with it.
    records_.FollowGraphChoice(cbbPodvNum->currentIndex());
    st1->hide();
    Chart1View->hide();

    const RecordsModel& rows = *records_.model;
    const int podvN = DrawnSuspension();
    const int levels = podvN >= 0 ? GraphLevelCount(rows.Suspensions(), podvN) : 1;
    FillLevels(levels);
    const int level = Level();
    Chart1->SetSetpoint(options_.Setpoint());
    Chart1->SetLines(BuildGraphLines(rows.Records(), rows.Shown(), level, levels), false);
    // Exactly one of the chart and the "no data" label is visible.
    Chart1View->setVisible(Chart1->HasPoints());
    st1->setVisible(!Chart1->HasPoints());
    FillLegend();
}

void GraphTab::FillLegend() {
    lstLegend->clear();
    // Names are listed only when every level is drawn and there is something to name.
    const bool named = Level() == kAllLevels && Chart1->HasPoints();
    lstLegend->setVisible(named);
    if (!named)
        return;
    auto add = [this](const QPen& pen, const QString& name) {
        // Each legend icon is a 2-pixel stroke drawn across the middle of a transparent pixmap of
        // the list's icon size.
        QPixmap stroke(lstLegend->iconSize());
        stroke.fill(Qt::transparent);
        QPainter p(&stroke);
        p.setRenderHint(QPainter::Antialiasing);
        QPen wide = pen;
        wide.setWidthF(2);
        p.setPen(wide);
        p.drawLine(QPointF(1, stroke.height() / 2.0),
                   QPointF(stroke.width() - 1, stroke.height() / 2.0));
        p.end();
        lstLegend->addItem(new QListWidgetItem(QIcon(stroke), name));
    };
    // The setpoint line is listed first, then the series in the chart's own order.
    add(Chart1->SetpointLine->pen(), GraphChart::kSetpointName);
    for (size_t i = 0; i < Chart1->Lines().size(); ++i)
        add(Chart1->Series(int(i))->pen(), Chart1->Series(int(i))->name());
    // Reserves room for the vertical scroll bar, so the widest name is not cut off when 24 levels
    // need scrolling.
    lstLegend->setFixedWidth(lstLegend->sizeHintForColumn(0) + 8 +
                             lstLegend->verticalScrollBar()->sizeHint().width());
}

} // namespace rof2
