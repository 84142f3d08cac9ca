#pragma once
// The battery on the tool bar: a body with the charge bar and, while charging,
// a running gauge beside it, and a small terminal at its right end. Both parts
// are placed on the bar itself, at its right edge. The hint says the charge, or
// that the state is unknown (no logger, or no answer to the poll).
#include "operations/battery.h"

#include <QFrame>
#include <QObject>
#include <QTimer>

namespace rof2 {

class TCnGauge;

class BatteryIndicator : public QObject {
    Q_OBJECT
public:
    // Builds the parts on `bar` (a child of the window, whose palette gives the
    // terminal its colour).
    BatteryIndicator(QWidget* bar, QObject* parent = nullptr);

    // Places the body so that its right edge is at `right` on the bar.
    void MoveRightEdgeTo(int right);
    // Shows or hides the gauges when the logger comes or goes; they start empty.
    void ShowConnected(bool connected);
    // No logger: the animation stops and the hint says the state is unknown.
    void ShowDisconnected();
    // A poll's answer: the charge bar, the hint, and the animation while charging.
    void ShowState(const BatteryState& b);
    // The poll got no answer: the gauges go and the hint says the state is unknown.
    void ShowUnknown();
    // One step of the charging animation (tmrAccum); from empty again once full.
    void tmrAccumTimer();

    QFrame* pnlAccum; // the battery's body
    TCnGauge* pbCharge;
    TCnGauge* pbAccum;
    QFrame* pnlAcc; // the battery's terminal
    QTimer tmrAccum;
    int AccumStep = 0;
    int ChargePercent = 0;

private:
    void LayoutGauges(int chargeWidth);
    void pbAccumResize();
    // The terminal always says what the body says.
    void SetBodyHint(const QString& hint);
};

} // namespace rof2
