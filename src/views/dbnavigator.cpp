/*
 * Builds a row of ten fixed-size tool buttons whose icons are painted at run time rather than
 * loaded. Each button's click is re-emitted as clicked with its Button value, and the button's
 * position in the row is that value: it picks the object name from kNames, the glyph from the
 * switch, and the slot in buttons_. SetHints walks buttons_ in the same order, so the enum, kNames
 * and the glyph switch must stay in step.
 */
#include "views/dbnavigator.h"

#include "views/hinttext.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace rof2 {

namespace {

// kInk draws the insert, delete and edit marks; kMove colours the movement arrows and the refresh
// sign.
const QColor kInk(30, 30, 30);
const QColor kMove(20, 60, 140);

// Glyphs on a 16 x 16 grid, drawn at twice the size for sharp scaling.
QIcon Glyph(DbNavigator::Button b) {
    constexpr int kScale = 2;
    QPixmap pm(16 * kScale, 16 * kScale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    // The tip sits at mid height (y 8) and the base runs upright from 3.5 to 12.5 at baseX, so a
    // tip left of its base points left (First, Prior) and one right of it points right (Next,
    // Last).
    auto triangle = [&p](double tipX, double baseX) {
        QPolygonF t{QPointF(tipX, 8), QPointF(baseX, 3.5), QPointF(baseX, 12.5)};
        p.setPen(Qt::NoPen);
        p.setBrush(kMove);
        p.drawPolygon(t);
    };
    // The bar spans the same height as a triangle's base; First puts it left of its arrow and Last
    // puts it right of its arrow.
    auto bar = [&p](double x) { p.fillRect(QRectF(x, 3.5, 2, 9), kMove); };
    switch (b) {
    case DbNavigator::First:
        bar(3.5);
        triangle(6, 12);
        break;
    case DbNavigator::Prior:
        triangle(5, 11);
        break;
    case DbNavigator::Next:
        triangle(11, 5);
        break;
    case DbNavigator::Last:
        triangle(10, 4);
        bar(10.5);
        break;
    case DbNavigator::Insert:
        p.setPen(QPen(kInk, 2.2));
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case DbNavigator::Delete:
        p.setPen(QPen(kInk, 2.2));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case DbNavigator::Edit: {
        // A pencil from the lower left to the upper right.
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(240, 200, 60));
        p.drawPolygon(QPolygonF{QPointF(5, 13), QPointF(3, 13), QPointF(3, 11), QPointF(10.5, 3.5),
                                QPointF(12.5, 5.5)});
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF{QPointF(3, 13), QPointF(3, 11.3), QPointF(4.7, 13)});
        break;
    }
    case DbNavigator::Post:
        p.setPen(QPen(QColor(20, 130, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)});
        break;
    case DbNavigator::Cancel:
        p.setPen(QPen(QColor(190, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        break;
    case DbNavigator::Refresh: {
        p.setPen(QPen(kMove, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at 100° and sweeps 290°
        // counter-clockwise, leaving a 70° gap near the top where the arrow head is drawn next.
        p.drawArc(QRectF(3, 3, 10, 10), 100 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kMove);
        p.drawPolygon(QPolygonF{QPointF(6.5, 0.8), QPointF(10.5, 3.2), QPointF(6.5, 5.8)});
        break;
    }
    }
    return QIcon(pm);
}

} // namespace

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The array index is cast to Button below, so the names must keep the enum's order.
    static const char* const kNames[kButtonCount] = {"nbFirst",  "nbPrior",  "nbNext", "nbLast",
                                                     "nbInsert", "nbDelete", "nbEdit", "nbPost",
                                                     "nbCancel", "nbRefresh"};
    for (int i = 0; i < kButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(kNames[i]));
        b->setIcon(Glyph(static_cast<Button>(i)));
        b->setIconSize(QSize(16, 16));
        b->setFixedSize(kButtonWidth, kButtonHeight);
        b->setAutoRaise(false);
        // The grid keeps the keyboard; the owner gives it back after every click.
        b->setFocusPolicy(Qt::NoFocus);
        // i is captured by value so that each button emits its own Button value, not the loop's
        // last one.
        connect(b, &QToolButton::clicked, this,
                [this, i] { emit clicked(static_cast<Button>(i)); });
        lay->addWidget(b);
        buttons_[static_cast<size_t>(i)] = b;
    }
    // Margins and spacing are zero, so the width is exactly the buttons laid side by side, 10 ×
    // kButtonWidth.
    setFixedSize(kButtonWidth * kButtonCount, kButtonHeight);
}

void DbNavigator::SetHints(const std::array<QString, kButtonCount>& hints) {
    for (size_t i = 0; i < hints.size(); ++i) {
        // Each hint goes to the button at the same position, so hints follow the enum order.
        SetHint(buttons_[i], hints[i]);
    }
}

void DbNavigator::SetButtonEnabled(Button b, bool enabled) {
    ButtonAt(b)->setEnabled(enabled);
}

void DbNavigator::Click(Button b) {
    // This goes through QAbstractButton::click, so the clicked signal fires as for a real press,
    // and a disabled button ignores it.
    ButtonAt(b)->click();
}

} // namespace rof2
