/*
 * Shows self-heating findings over the records. Recompute runs the search with thresholds from the
 * settings, over either a followed records model or rows given directly. It then writes the
 * watch-window text and caption and refills the findings grid. Choosing a grid row fills the
 * readings table and chart with that finding's level series. A set of finding keys remembers what
 * was already seen: the first change of rows only records it as a baseline, and AnnounceNew counts
 * keys not yet known, shows that count and then keeps only the keys found now.
 */
#include "views/selfheatingtab.h"

#include "models/recordsmodel.h"
#include "output/graphchart.h"
#include "settings/settings.h"
#include "views/graphview.h"
#include "views/hinttext.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace rof2 {
namespace {

const QString kDateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

// Uses the default locale, so the decimal separator is the user's.
QString Number(double v, int decimals) {
    return QLocale().toString(v, 'f', decimals);
}

// Cells can be selected but not edited; the text is centred vertically and aligned as asked, left
// by default.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment align = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

void SetUpGrid(QTableWidget* grid) {
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setWordWrap(false);
    // Read-only lists: Tab goes on to the next control, as in the other read-only grids.
    grid->setTabKeyNavigation(false);
}

} // namespace

SelfHeatingTab::SelfHeatingTab(Settings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("tsSelfHeating"));
    lblWindow = new QLabel(this);
    lblWindow->setObjectName(QStringLiteral("lblWindow"));
    lblWindow->setWordWrap(true);

    // Eight columns, matching the eight header labels and the eight cells FillFindings sets in
    // each row.
    grFindings = new QTableWidget(0, 8, this);
    grFindings->setObjectName(QStringLiteral("grFindings"));
    SetUpGrid(grFindings);
    grFindings->setHorizontalHeaderLabels(
        {QStringLiteral("Вид"), QStringLiteral("Подвески"), QStringLiteral("Уровни"),
         QStringLiteral("°C/сут."), QStringLiteral("Подъём, °C"), QStringLiteral("t сейчас, °C"),
         QStringLiteral("С"), QStringLiteral("По")});
    grFindings->horizontalHeader()->setStretchLastSection(true);

    lblReadings = new QLabel(this);
    lblReadings->setObjectName(QStringLiteral("lblReadings"));
    // Its columns are set for each finding in ShowReadings: one date column plus one per level
    // series.
    grReadings = new QTableWidget(0, 0, this);
    grReadings->setObjectName(QStringLiteral("grReadings"));
    SetUpGrid(grReadings);
    Chart1 = new GraphChart;
    Chart1View = new GraphView(Chart1, this);
    Chart1View->setObjectName(QStringLiteral("Chart1"));
    // The format is built from the settings at each call, so it follows their current values.
    Chart1View->Format = [this] {
        ViewFormat f;
        f.decimals = settings_.integer(SettingKey::Decs);
        f.setpoint = settings_.integer(SettingKey::tSetpoint);
        f.decimalPoint = QLocale().decimalPoint();
        return f;
    };
    // Stays hidden until a finding with points is shown.
    Chart1View->hide();

    statusLabel_ = new QLabel;
    statusLabel_->setObjectName(QStringLiteral("SBSelfHeating"));
    statusLabel_->setContentsMargins(2, 0, 2, 0);
    // Beside the four panels of a window at its least width there is room for a few
    // words only: the short text there, the whole sentence as its hint. The label never
    // pushes the panels narrower.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* lower = new QWidget(this);
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(lblReadings);
    auto* readings = new QSplitter(Qt::Horizontal, lower);
    readings->addWidget(grReadings);
    readings->addWidget(Chart1View);
    // The chart takes twice the stretch of the readings table.
    readings->setStretchFactor(0, 1);
    readings->setStretchFactor(1, 2);
    readings->setChildrenCollapsible(false);
    ll->addWidget(readings, 1);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(grFindings);
    split->addWidget(lower);
    // The lower part, readings and chart, takes twice the stretch of the findings grid.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(lblWindow);
    lay->addWidget(split, 1);

    // Follows the grid's current row. FillFindings blocks these signals while refilling and calls
    // ChooseFinding itself.
    connect(grFindings, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { ChooseFinding(row); });
    // The limits act as soon as they change on the options tab; what they bring to light
    // is no import's news. The decimals only change the texts.
    connect(&settings_, &Settings::changed, this, [this](SettingKey key) {
        const bool limit = key == SettingKey::WatchDays || key == SettingKey::WatchRate ||
                           key == SettingKey::WatchRise;
        if (!limit && key != SettingKey::Decs)
            return;
        Recompute();
        // Once a baseline exists, findings that appear because a limit changed go straight into
        // the known set, so the next AnnounceNew does not count them. Before the baseline, the
        // first RowsChanged takes them in.
        if (limit && baseline_) {
            for (const Finding& f : result_.findings)
                known_.insert(f.Key());
        }
    });
    // The baseline is not set here, so the first RowsChanged still records what it finds as known.
    Recompute();
}

// Caption(3) gives "Самосогревание (3)"; zero or less drops the count.
QString SelfHeatingTab::Caption(int count) {
    return count > 0 ? QStringLiteral("Самосогревание (%1)").arg(count)
                     : QStringLiteral("Самосогревание");
}

QString SelfHeatingTab::NewFindingsStatus(int count) {
    return QStringLiteral("Нагрев: +%1").arg(count);
}

QString SelfHeatingTab::NewFindingsText(int count) {
    return QStringLiteral("Самосогревание: новых находок %1").arg(count);
}

// From here the search reads the model's records and runs again whenever the model replaces them;
// rows_ is not used while model_ is set.
void SelfHeatingTab::FollowRecords(const RecordsModel& model) {
    model_ = &model;
    connect(&model, &RecordsModel::recordsReplaced, this, &SelfHeatingTab::RowsChanged);
    RowsChanged();
}

void SelfHeatingTab::SetRecords(std::vector<RecordRow> rows) {
    // Dropping the model makes Recompute and ShowReadings use these rows.
    model_ = nullptr;
    rows_ = std::move(rows);
    RowsChanged();
}

void SelfHeatingTab::RowsChanged() {
    Recompute();
    // Only the first change sets the baseline: everything found then counts as known and is never
    // announced. Later changes leave known_ for AnnounceNew to compare against.
    if (!baseline_) {
        for (const Finding& f : result_.findings)
            known_.insert(f.Key());
        baseline_ = true;
    }
}

// Example: known {A, B} and found {B, C} give 1 (C), and known becomes {B, C}. The status shows
// "Нагрев: +1" with the full sentence as its hint; both are cleared when nothing is fresh.
int SelfHeatingTab::AnnounceNew() {
    int fresh = 0;
    std::set<QString> now;
    for (const Finding& f : result_.findings) {
        now.insert(f.Key());
        if (!known_.contains(f.Key()))
            ++fresh;
    }
    // A finding that went away and comes back later is news again.
    known_ = std::move(now);
    baseline_ = true;
    statusLabel_->setText(fresh > 0 ? NewFindingsStatus(fresh) : QString());
    SetHint(statusLabel_, fresh > 0 ? NewFindingsText(fresh) : QString());
    return fresh;
}

void SelfHeatingTab::Recompute() {
    const WatchThresholds t = WatchThresholds::FromSettings(settings_);
    result_ = model_ ? FindSelfHeatingInView(model_->Records(), t) : FindSelfHeating(rows_, t);
    QString text = WatchWindowText(result_, QLocale());
    // The "none found" line is added only when there is a window; without one, the window text
    // stands alone.
    if (result_.hasWindow && result_.findings.empty())
        text += QStringLiteral("\nСамосогревания не найдено.");
    lblWindow->setText(text);
    FillFindings();
    if (SetCaption)
        SetCaption(Caption(static_cast<int>(result_.findings.size())));
}

void SelfHeatingTab::FillFindings() {
    const int decimals = settings_.integer(SettingKey::Decs);
    // The key chosen before the refill, looked up again once the new rows are in.
    const QString chosen = chosen_;
    // Blocking signals keeps the clearing and refilling from running ChooseFinding on passing rows
    // and clearing chosen_; the choice is made once, at the end.
    const QSignalBlocker quiet(grFindings);
    grFindings->setRowCount(0);
    grFindings->setRowCount(static_cast<int>(result_.findings.size()));
    const Qt::Alignment right = Qt::AlignRight;
    for (int row = 0; row < grFindings->rowCount(); ++row) {
        const Finding& f = result_.findings[static_cast<size_t>(row)];
        grFindings->setItem(row, 0, Cell(KindText(f.kind)));
        grFindings->setItem(row, 1, Cell(SuspensionsText(f)));
        grFindings->setItem(row, 2, Cell(LevelsText(f)));
        // The rate always shows two decimals; the rise and current value use the Decs setting.
        grFindings->setItem(row, 3, Cell(Number(f.rate, 2), right));
        grFindings->setItem(row, 4, Cell(Number(f.rise, decimals), right));
        grFindings->setItem(row, 5, Cell(Number(f.latest, decimals), right));
        grFindings->setItem(row, 6, Cell(f.first.ToDateTime().toString(kDateTimeFormat)));
        grFindings->setItem(row, 7, Cell(f.last.ToDateTime().toString(kDateTimeFormat)));
    }
    grFindings->resizeColumnsToContents();
    if (!result_.findings.empty()) {
        // The finding chosen before stays chosen while it is there; else the worst.
        int row = 0;
        // If the chosen key is gone, row 0 is taken; if several findings share the key, the last
        // one wins.
        for (size_t i = 0; i < result_.findings.size(); ++i) {
            if (result_.findings[i].Key() == chosen)
                row = static_cast<int>(i);
        }
        grFindings->setCurrentCell(row, 0);
        // Called directly because the grid's signals are blocked here.
        ChooseFinding(row);
    } else {
        ShowReadings(nullptr);
    }
}

void SelfHeatingTab::ChooseFinding(int row) {
    // Covers -1, when the grid has no current cell: the choice is dropped and the readings are
    // cleared.
    if (row < 0 || row >= static_cast<int>(result_.findings.size())) {
        chosen_.clear();
        ShowReadings(nullptr);
        return;
    }
    chosen_ = result_.findings[static_cast<size_t>(row)].Key();
    ShowReadings(&result_.findings[static_cast<size_t>(row)]);
}

void SelfHeatingTab::ShowReadings(const Finding* f) {
    grReadings->setRowCount(0);
    grReadings->setColumnCount(0);
    if (!f) {
        lblReadings->setText(QString());
        Chart1->SetLines({}, false);
        Chart1View->hide();
        return;
    }
    lblReadings->setText(QStringLiteral("Показания: %1, подвески %2, уровни %3")
                             .arg(KindText(f->kind), SuspensionsText(*f), LevelsText(*f)));
    const WatchThresholds t = WatchThresholds::FromSettings(settings_);
    const std::vector<LevelSeries> series =
        model_ ? FindingSeriesInView(model_->Records(), *f, t) : FindingSeries(rows_, *f, t);
    // One row per moment any of the levels was read, oldest first.
    std::map<RecordMoment, int> rowOf;
    // The map keeps the moments in ascending order, and a moment shared by several series gets a
    // single row.
    for (const LevelSeries& s : series) {
        for (const RecordMoment& m : s.at)
            rowOf.emplace(m, 0);
    }
    int n = 0;
    // Numbers the rows in map order: for example, moments at 10:00, 11:00 and 12:00 get rows 0, 1
    // and 2.
    for (auto& [moment, row] : rowOf)
        row = n++;
    QStringList titles{QStringLiteral("Дата и время")};
    // Headers look like "п. 7, T03": the level is zero-padded to two digits.
    for (const LevelSeries& s : series)
        titles
            << QStringLiteral("п. %1, T%2").arg(s.suspension).arg(s.level, 2, 10, QLatin1Char('0'));
    grReadings->setColumnCount(static_cast<int>(titles.size()));
    grReadings->setHorizontalHeaderLabels(titles);
    grReadings->setRowCount(n);
    for (const auto& [moment, row] : rowOf)
        grReadings->setItem(row, 0, Cell(moment.ToDateTime().toString(kDateTimeFormat)));
    const int decimals = settings_.integer(SettingKey::Decs);
    for (size_t c = 0; c < series.size(); ++c) {
        const LevelSeries& s = series[c];
        // Cells for moments a series has no value at stay empty; value[i] is read alongside at[i].
        for (size_t i = 0; i < s.at.size(); ++i)
            grReadings->setItem(rowOf[s.at[i]], static_cast<int>(c) + 1,
                                Cell(Number(s.value[i], decimals), Qt::AlignRight));
    }
    grReadings->resizeColumnsToContents();

    // The lines: one per level of the finding, named by suspension and level.
    std::vector<GraphLine> lines;
    QStringList names;
    for (const LevelSeries& s : series) {
        GraphLine line;
        line.level = s.level;
        for (size_t i = 0; i < s.at.size(); ++i)
            line.points.append(
                QPointF(static_cast<double>(s.at[i].ToDateTime().toMSecsSinceEpoch()), s.value[i]));
        // A series with no points gets no line and no name, so the names stay in step with the
        // chart's series indices used below.
        if (line.points.isEmpty())
            continue;
        lines.push_back(std::move(line));
        names
            << QStringLiteral("п. %1, T%2").arg(s.suspension).arg(s.level, 2, 10, QLatin1Char('0'));
    }
    Chart1->SetSetpoint(settings_.integer(SettingKey::tSetpoint));
    Chart1->SetLines(std::move(lines), true);
    for (int i = 0; i < names.size(); ++i)
        Chart1->Series(i)->setName(names[i]);
    // The chart is shown only when some line has points.
    Chart1View->setVisible(Chart1->HasPoints());
}

} // namespace rof2
