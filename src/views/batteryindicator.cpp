#include "views/batteryindicator.h"

#include "models/batterygauge.h"
#include "operations/statustext.h"
#include "views/cngauge.h"
#include "views/hinttext.h"

#include <QVariant>

#include <algorithm>

namespace rof2 {

namespace {
constexpr int kBodyWidth = 80;
constexpr int kBodyHeight = 24;
constexpr int kBodyTop = 12;
constexpr int kTerminalTop = 18;
constexpr int kAnimationStepMs = 50;
} // namespace

BatteryIndicator::BatteryIndicator(QWidget* bar, QObject* parent) : QObject(parent) {
    pnlAccum = new QFrame(bar);
    pnlAccum->setObjectName(QStringLiteral("pnlAccum"));
    pnlAccum->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlAccum->setLineWidth(1);
    pnlAccum->setFixedSize(kBodyWidth, kBodyHeight);
    pbCharge = new TCnGauge(pnlAccum);
    pbCharge->setObjectName(QStringLiteral("pbCharge"));
    pbCharge->SetFill(QColor(0, 255, 0)); // lime
    pbAccum = new TCnGauge(pnlAccum);
    pbAccum->setObjectName(QStringLiteral("pbAccum"));
    pbAccum->SetFill(Qt::red, Qt::yellow);
    connect(pbAccum, &TCnGauge::Resized, this, &BatteryIndicator::pbAccumResize);
    pbCharge->hide();
    pbAccum->hide();
    LayoutGauges(40);

    pnlAcc = new QFrame(bar);
    pnlAcc->setObjectName(QStringLiteral("pnlAcc"));
    pnlAcc->setFixedSize(6, 12);
    // Button-shadow grey of the window; set as a style because the tool bar's
    // style sheet would override a palette colour.
    pnlAcc->setStyleSheet(QStringLiteral("QFrame#pnlAcc { background-color: %1; border: none; }")
                              .arg(bar->window()->palette().color(QPalette::Dark).name()));
    SetBodyHint(kBatteryUnknownHint);
    pnlAccum->raise();
    pnlAcc->raise();

    tmrAccum.setInterval(kAnimationStepMs);
    connect(&tmrAccum, &QTimer::timeout, this, &BatteryIndicator::tmrAccumTimer);
}

void BatteryIndicator::MoveRightEdgeTo(int right) {
    const int left = right - pnlAccum->width();
    pnlAccum->move(left, kBodyTop);
    pnlAcc->move(left + pnlAccum->width() - 1, kTerminalTop);
    pnlAccum->raise();
    pnlAcc->raise();
}

void BatteryIndicator::ShowConnected(bool connected) {
    for (TCnGauge* g : {pbCharge, pbAccum}) {
        g->setVisible(connected);
        g->SetProgress(g->MinValue());
    }
}

void BatteryIndicator::ShowDisconnected() {
    tmrAccum.stop();
    SetBodyHint(kBatteryUnknownHint);
}

void BatteryIndicator::ShowState(const BatteryState& b) {
    ChargePercent = b.chargePercent;
    if (b.charging) {
        tmrAccum.start();
        AccumStep = 1;
    } else {
        tmrAccum.stop();
        pbAccum->SetProgress(pbAccum->MinValue());
    }
    // A negative width (under empty) is drawn as an empty bar.
    LayoutGauges(ChargeBarWidth(b.level, pnlAccum->width()));
    SetHint(pbAccum, b.hint);
    pbCharge->SetProgress(pbCharge->MaxValue());
    pbCharge->show();
    pbAccum->show();
    SetHint(pbCharge, b.hint);
    SetBodyHint(QString());
}

void BatteryIndicator::ShowUnknown() {
    tmrAccum.stop();
    pbAccum->hide();
    pbCharge->hide();
    // The gauges keep the last charge's hint for when they come back.
    SetHint(pbCharge, pbAccum->property("hint").toString());
    SetBodyHint(kBatteryUnknownHint);
}

void BatteryIndicator::tmrAccumTimer() {
    if (pbAccum->Progress() >= pbAccum->MaxValue() || pbAccum->Progress() < pbAccum->MinValue())
        pbAccum->SetProgress(pbAccum->MinValue());
    else
        pbAccum->AddProgress(AccumStep);
}

// The charge bar takes `chargeWidth` pixels from the left of the body (none when
// the voltage is under empty); the charging gauge fills the rest.
void BatteryIndicator::LayoutGauges(int chargeWidth) {
    const QRect c = pnlAccum->contentsRect();
    const int w = std::clamp(chargeWidth, 0, c.width());
    pbCharge->setGeometry(c.left(), c.top(), w, c.height());
    pbAccum->setGeometry(c.left() + w, c.top(), c.width() - w, c.height());
    // A hidden gauge gets its resize event only when shown; the range must be right now.
    pbAccumResize();
}

void BatteryIndicator::pbAccumResize() {
    pbAccum->SetMaxValue(pbAccum->width());
}

void BatteryIndicator::SetBodyHint(const QString& hint) {
    SetHint(pnlAccum, hint);
    SetHint(pnlAcc, hint);
}

} // namespace rof2
