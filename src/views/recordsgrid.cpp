/*
 * The grid is a QTableView with a second QTableView (frozen_) laid over its left edge. The overlay
 * shares the model, the delegate and the selection model, and shows only the frozen columns. The
 * vertical scroll bars drive each other, and UpdateFrozenGeometry re-places the overlay after
 * every resize or geometry update. FitColumns works each column's width into fitted_ from the
 * model's format and value extremes, and runs again on reset, data change and font change. An
 * event filter on the five viewports turns mouse moves into cells through CellAt, and
 * dbg3MouseMove rebuilds the hover hint only when the cell differs from the last one.
 */
#include "views/recordsgrid.h"

#include "views/hinttext.h"

#include "models/optionmodel.h"
#include "models/recordsmodel.h"
#include "models/recordsview.h"
#include "views/recordsdelegate.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <array>

namespace rof2 {
namespace {

// The width a column starts with: the four leading columns fit their titles, the
// levels are 38 pixels.
int StartWidth(int column) {
    // The table holds four widths, so columns below ColFirstLevel index it directly; every level
    // column starts at 38.
    static constexpr int kWidths[] = {95, 46, 53, 38};
    return column < RecordsModel::ColFirstLevel ? kWidths[column] : 38;
}

// The row indicator: a narrow column on the left with a mark at the current row.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

protected:
    // Fills the section in the button colour with a right and a bottom line. When the section is
    // the parent view's current row, it adds a right-pointing triangle 4 pixels wide and 8 high
    // around the centre.
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
        p->save();
        p->fillRect(rect, palette().color(QPalette::Button));
        p->setPen(palette().color(QPalette::Mid));
        p->drawLine(rect.topRight(), rect.bottomRight());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        auto* view = qobject_cast<QAbstractItemView*>(parentWidget());
        if (view && view->currentIndex().row() == logicalIndex) {
            const int cx = rect.center().x(), cy = rect.center().y();
            const QPoint tri[3] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
            p->setPen(Qt::NoPen);
            p->setBrush(palette().color(QPalette::WindowText));
            p->drawPolygon(tri, 3);
        }
        p->restore();
    }
    // Every section reports 12 by kRowHeight whatever it holds, matching the 12-pixel width fixed
    // in the constructor.
    QSize sectionSizeFromContents(int) const override { return {12, RecordsGrid::kRowHeight}; }
};

// Shared by the main grid and the overlay so both behave alike: single whole-row selection, no
// editing, per-pixel horizontal scrolling, fixed 18-pixel rows, fixed column widths, the
// kBackground base in every palette group, and mouse tracking so moves arrive without a pressed
// button.
void SetUpView(QTableView* v, RecordsModel* model, RecordsDelegate* delegate) {
    v->setModel(model);
    v->setItemDelegate(delegate);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Nothing to edit here: Tab goes on to the next control, as in any read-only list.
    v->setTabKeyNavigation(false);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Both views hide the vertical bar; they stay in step through the scroll bar connections made
    // in the constructor.
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setWordWrap(false);
    v->setCornerButtonEnabled(false);
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(RecordsGrid::kRowHeight);
    v->verticalHeader()->setMinimumSectionSize(RecordsGrid::kRowHeight);
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->horizontalHeader()->setHighlightSections(false);
    v->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // A minimum of 0 lets SetSensorColumns bring a hidden level column down to width 0.
    v->horizontalHeader()->setMinimumSectionSize(0);
    QPalette pal = v->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, RecordsGrid::kBackground);
    v->setPalette(pal);
    v->setMouseTracking(true);
    v->viewport()->setMouseTracking(true);
    v->horizontalHeader()->setMouseTracking(true);
    v->horizontalHeader()->viewport()->setMouseTracking(true);
}

} // namespace

RecordsGrid::RecordsGrid(RecordsModel* model, const OptionModel& options, QWidget* parent)
    : QTableView(parent), model_(model), delegate_(new RecordsDelegate(options, this)),
      frozen_(new QTableView(this)), options_(options) {
    // Only the HintsEn key matters here; any change of it, on or off, goes through HintsSwitched.
    connect(&options.settings(), &Settings::changed, this, [this](SettingKey key) {
        if (key == SettingKey::HintsEn)
            HintsSwitched();
    });
    setObjectName(QStringLiteral("dbg3"));
    // The column widths are fixed in pixels (38 for a level); a condensed face keeps
    // "36.0 >" in bold and the date with its time inside them with common desktop fonts.
    QFont narrow = font();
    narrow.setStretch(QFont::Condensed);
    setFont(narrow);
    // The custom header is set before SetUpView, so the fixed section size and the mouse tracking
    // apply to the indicator rather than to a replaced default header.
    setVerticalHeader(new IndicatorHeader(this));
    SetUpView(this, model_, delegate_);
    // The fixed 12-pixel width is what UpdateFrozenGeometry adds to place the overlay just right
    // of the indicator.
    verticalHeader()->setFixedWidth(12);
    verticalHeader()->viewport()->setMouseTracking(true);
    for (int c = 0; c < RecordsModel::kColumnCount; ++c)
        setColumnWidth(c, StartWidth(c));

    // The frozen columns: an overlay on the same model and selection.
    frozen_->setObjectName(QStringLiteral("dbg3Frozen"));
    // One delegate, parented to the grid, paints both views.
    SetUpView(frozen_, model_, delegate_);
    // With a shared selection model, a row chosen in either view is current and highlighted in
    // both.
    frozen_->setSelectionModel(selectionModel());
    // Keys go to the main view only, whose moveCursor and scrollTo take the overlay into account.
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setFrameShape(QFrame::NoFrame);
    for (int c = 0; c < RecordsModel::kColumnCount; ++c) {
        frozen_->setColumnWidth(c, StartWidth(c));
        // The overlay shows only the columns below kFrozenColumns; the level cells visible beside
        // it belong to the main view.
        frozen_->setColumnHidden(c, c >= RecordsModel::kFrozenColumns);
    }
    // Stacking the main viewport under the overlay keeps the frozen columns painted over the level
    // cells that scroll beneath them.
    viewport()->stackUnder(frozen_);
    frozen_->show();

    // Each scroll bar sets the other. setValue emits nothing for an unchanged value, so the pair
    // does not loop.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // The indicator follows the current row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { verticalHeader()->viewport()->update(); });
    // After a reset a cell may hold another record, so the last hinted cell is forgotten and the
    // next move rebuilds the hint.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ForgetHintCell(); });

    // These are the five places the pointer can be: both cell viewports, both title rows and the
    // indicator.
    for (QWidget* part : {viewport(), frozen_->viewport(), horizontalHeader()->viewport(),
                          frozen_->horizontalHeader()->viewport(), verticalHeader()->viewport()})
        part->installEventFilter(this);

    // New rows, other decimals or another setpoint may bring longer texts.
    fitted_.resize(RecordsModel::kColumnCount);
    // fitted_ starts at the designed widths, so FittedWidth answers for every column before the
    // first fit. changeEvent also uses its size to skip fitting during construction.
    for (int c = 0; c < RecordsModel::kColumnCount; ++c)
        fitted_[static_cast<size_t>(c)] = StartWidth(c);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { FitColumns(); });
    // A changed value can widen its column, so data changes refit as well as resets do.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { FitColumns(); });
    FitColumns();
    UpdateFrozenGeometry();
}

namespace {

// A text as wide as any of its length: every digit replaced by the font's widest one
// (most faces have digits of one width, but not all).
int WidestAdvance(const QFontMetrics& fm, const QString& text) {
    // Picks the digit with the largest advance, starting from '0'; on a tie the earlier digit
    // stays.
    QChar widest = QLatin1Char('0');
    for (char d = '0'; d <= '9'; ++d)
        if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(d);
    QString t = text;
    // Only digits are replaced; signs, points, separators and letters keep their own widths.
    for (QChar& c : t)
        if (c.isDigit())
            c = widest;
    return fm.horizontalAdvance(t);
}

} // namespace

// A column's width is the largest of three: its designed width, its title plus two header margins
// and a pixel, and the widest text it can show. For value columns that text comes from the lowest
// and highest stored values, so a column without values keeps the larger of the first two.
void RecordsGrid::FitColumns() {
    const ViewFormat& f = model_->Format();
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics normalMetrics(font()), boldMetrics(bold);
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    const int titleMargin =
        2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) + 1;
    auto needed = [&](const QString& text, bool isBold) {
        return WidestAdvance(isBold ? boldMetrics : normalMetrics, text) + kCellMargin;
    };
    // The widest texts are those of the largest and of the smallest value in a column:
    // the most digits, the minus sign, the marker of a value above the setpoint.
    auto valueWidth = [&](double lo, double hi, int level) {
        int w = 0;
        // Both ends are measured because either may be wider: a low of -12.5 carries a sign, and a
        // high above the setpoint is drawn bold. An end with no value adds nothing. Level 0 is the
        // ColTDev column, which uses TDevText and is never bold.
        for (double t : {lo, hi})
            if (HasValue(t))
                w = std::max(w, needed(level > 0 ? LevelText(t, level, 0, f) : TDevText(t, f),
                                       level > 0 && IsAboveSetpoint(t, f.setpoint)));
        return w;
    };
    // lo and hi are indexed by model column, so only ColTDev and the columns after it get values;
    // the others stay kNoValue.
    std::array<double, RecordsModel::kColumnCount> lo, hi;
    lo.fill(kNoValue);
    hi.fill(kNoValue);
    auto take = [&](size_t c, double t) {
        if (!HasValue(t))
            return;
        // The first real value replaces kNoValue at both ends; later values only widen the range.
        if (!HasValue(lo[c]) || t < lo[c])
            lo[c] = t;
        if (!HasValue(hi[c]) || t > hi[c])
            hi[c] = t;
    };
    // Extremes gives kMaxLevels + 1 slots. Slot 0 goes to ColTDev and slot s to the column s
    // places after it, so the levels must follow ColTDev in order.
    std::array<double, kMaxLevels + 1> low, high;
    model_->Records().Extremes(low, high);
    for (size_t s = 0; s < low.size(); ++s) {
        take(RecordsModel::ColTDev + s, low[s]);
        take(RecordsModel::ColTDev + s, high[s]);
    }
    for (int c = 0; c < RecordsModel::kColumnCount; ++c) {
        const auto i = static_cast<size_t>(c);
        int w = std::max(StartWidth(c),
                         titleMetrics.horizontalAdvance(RecordsModel::Title(c)) + titleMargin);
        switch (c) {
        case RecordsModel::ColDateTime:
            // A fixed sample with two-digit day, month, hour and minute stands for every date;
            // WidestAdvance then widens each digit to the widest one.
            w = std::max(w, needed(DateTimeText(QDate(2000, 10, 20), 23 * 3600 + 59 * 60), false));
            break;
        case RecordsModel::ColPodvN:
            // The largest suspension number, with its digits widened, bounds the column.
            w = std::max(w, needed(QString::number(SuspensionIndex::kMaxNomer), false));
            break;
        case RecordsModel::ColSensCnt:
            w = std::max(w, needed(SensCntText(kMaxLevels - 1, kMaxLevels), false));
            break;
        case RecordsModel::ColTDev:
            w = std::max(w, valueWidth(lo[i], hi[i], 0));
            break;
        default:
            // Level columns are numbered from 1: ColFirstLevel is level 1, the next column level
            // 2.
            w = std::max(w, valueWidth(lo[i], hi[i], c - RecordsModel::ColFirstLevel + 1));
            break;
        }
        fitted_[i] = w;
    }
    // Updates are off while many widths change, so the grid repaints once. Frozen widths go to
    // both views, and hidden level columns keep width 0 until SetSensorColumns shows them.
    setUpdatesEnabled(false);
    for (int c = 0; c < RecordsModel::kColumnCount; ++c) {
        if (c < RecordsModel::kFrozenColumns) {
            setColumnWidth(c, FittedWidth(c));
            frozen_->setColumnWidth(c, FittedWidth(c));
        } else if (!isColumnHidden(c)) {
            setColumnWidth(c, FittedWidth(c));
        }
    }
    setUpdatesEnabled(true);
    // The overlay is as wide as the frozen columns, so it follows new widths at once.
    UpdateFrozenGeometry();
}

// Sums the main view's frozen columns, which FitColumns keeps equal to the overlay's.
int RecordsGrid::FrozenWidth() const {
    int w = 0;
    for (int c = 0; c < RecordsModel::kFrozenColumns; ++c)
        w += columnWidth(c);
    return w;
}

void RecordsGrid::SetSensorColumns(int n) {
    // n is limited to the number of level columns: with 24 of them, 30 shows all 24 and -1 shows
    // none.
    n = std::clamp(n, 0,
                   static_cast<int>(RecordsModel::kColumnCount - RecordsModel::kFrozenColumns));
    setUpdatesEnabled(false);
    for (int level = 1; level <= RecordsModel::kColumnCount - RecordsModel::kFrozenColumns;
         ++level) {
        const int c = RecordsModel::kFrozenColumns + level - 1;
        const bool shown = level <= n;
        if (shown) {
            setColumnHidden(c, false);
            setColumnWidth(c, FittedWidth(c));
        } else {
            // A hidden column is set to width 0; showing it again restores its fitted width.
            setColumnWidth(c, 0);
            setColumnHidden(c, true);
        }
    }
    setUpdatesEnabled(true);
    // Columns may have moved under the pointer, so the hinted cell is forgotten.
    ForgetHintCell();
}

bool RecordsGrid::HintsEnabled() const {
    // Read from the settings on every call, so a switch takes effect at the next mouse move.
    return options_.settings().boolean(SettingKey::HintsEn);
}

// The cell is forgotten either way, so switching hints back on rebuilds the hint at the next move.
void RecordsGrid::HintsSwitched() {
    ForgetHintCell();
    if (!HintsEnabled()) {
        hint_.clear();
        for (QWidget* part :
             {viewport(), frozen_->viewport(), horizontalHeader()->viewport(),
              frozen_->horizontalHeader()->viewport(), verticalHeader()->viewport()})
            part->setToolTip(QString());
    }
}

void RecordsGrid::ForgetHintCell() {
    // CellAt reports "nothing" as -1, never -2, so the next cell always differs from this one.
    hintCell_ = QPoint(-2, -2);
}

QPoint RecordsGrid::CellAt(const QWidget* part, const QPoint& pos) const {
    const QTableView* view = nullptr;
    if (part == viewport())
        view = this;
    else if (part == frozen_->viewport())
        view = frozen_;
    if (view) {
        const QModelIndex i = view->indexAt(pos);
        // Columns are counted one above the model's so that 0 can stand for the indicator: a model
        // index at column 2, row 7 gives (3, 7).
        return i.isValid() ? QPoint(i.column() + 1, i.row()) : QPoint(-1, -1);
    }
    if (part == horizontalHeader()->viewport() || part == frozen_->horizontalHeader()->viewport()) {
        const auto* h = part == horizontalHeader()->viewport() ? horizontalHeader()
                                                               : frozen_->horizontalHeader();
        const int c = h->logicalIndexAt(pos);
        // logicalIndexAt gives -1 beyond the last section, and that stays -1 instead of becoming
        // 0.
        return {c >= 0 ? c + 1 : -1, -1};
    }
    if (part == verticalHeader()->viewport())
        return {0, verticalHeader()->logicalIndexAt(pos)};
    return {-1, -1};
}

bool RecordsGrid::dbg3MouseMove(const QPoint& cell, const QPoint& globalPos) {
    // Staying in one cell builds nothing, so hintBuilds_ counts only real rebuilds.
    if (!HintsEnabled() || cell == hintCell_)
        return false;
    hintCell_ = cell;
    hint_ = model_->Hint(cell.x(), cell.y());
    ++hintBuilds_;
    // Every part gets the same text, so a tooltip Qt shows from any of them matches the hint.
    const QString screen = ForScreen(hint_);
    for (QWidget* part : {viewport(), frozen_->viewport(), horizontalHeader()->viewport(),
                          frozen_->horizontalHeader()->viewport(), verticalHeader()->viewport()})
        part->setToolTip(screen);
    // For a hidden grid the hint is still built and stored, but nothing is shown.
    if (isVisible())
        ShowHint(globalPos, screen, this);
    return true;
}

bool RecordsGrid::eventFilter(QObject* watched, QEvent* e) {
    // Every watched object is one of the five widgets, so the casts hold. The base filter's answer
    // is returned, so the move still reaches the view.
    if (e->type() == QEvent::MouseMove && HintsEnabled()) {
        auto* part = static_cast<QWidget*>(watched);
        auto* me = static_cast<QMouseEvent*>(e);
        dbg3MouseMove(CellAt(part, me->position().toPoint()), me->globalPosition().toPoint());
    }
    return QTableView::eventFilter(watched, e);
}

void RecordsGrid::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    // The frozen columns must read in the same face as the rest, whatever font or
    // style sheet the window above sets after the grid was made.
    if (e->type() == QEvent::FontChange) {
        frozen_->setFont(font());
        for (QHeaderView* h : {horizontalHeader(), frozen_->horizontalHeader()})
            h->setFont(font());
        // The font set in the constructor arrives before fitted_ is sized, so that change does not
        // refit.
        if (!fitted_.empty())
            FitColumns(); // another face, other widths
    }
}

void RecordsGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    // Resizing changes the viewport height, which the overlay must match.
    UpdateFrozenGeometry();
}

void RecordsGrid::updateGeometries() {
    QTableView::updateGeometries();
    // Header sizes settle in updateGeometries, so the overlay is placed again after them.
    UpdateFrozenGeometry();
}

void RecordsGrid::UpdateFrozenGeometry() {
    if (!frozen_)
        return;
    // The overlay sits inside the frame just right of the indicator, as tall as the title row plus
    // the viewport. With a frame of 1 and the starting widths it lands at x 13, 232 pixels wide
    // (95 + 46 + 53 + 38).
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), FrozenWidth(),
                         viewport()->height() + horizontalHeader()->height());
}

// The base class scrolls a cell into the viewport, which still lies partly under the overlay.
// Moving left, the grid scrolls back by the overlap: a cell starting at x 200 under a 232-pixel
// overlay gives -32, so the view scrolls 32 pixels further left.
QModelIndex RecordsGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    // Keep a level cell reached by the keyboard out from under the frozen columns.
    if (action == MoveLeft && current.column() >= RecordsModel::kFrozenColumns &&
        visualRect(current).topLeft().x() < FrozenWidth()) {
        const int x = visualRect(current).topLeft().x() - FrozenWidth();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x);
    }
    return current;
}

void RecordsGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A frozen cell needs only its row scrolled into view; the level columns stay put.
    const int x = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (index.column() < RecordsModel::kFrozenColumns)
        horizontalScrollBar()->setValue(x);
}

} // namespace rof2
