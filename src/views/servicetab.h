#pragma once
// The service tab "* Д С П *": the transfer time-outs, the USB information
// (device tree, connection log, descriptor pane) and the log pane, which stays
// hidden until the reveal gesture on the records grid.
#include "device/devicetree.h"
#include "views/textpane.h"

#include <QGroupBox>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

class QPushButton;

namespace rof2 {

class ServiceTab : public QWidget {
    Q_OBJECT
public:
    explicit ServiceTab(QWidget* parent = nullptr);

    // Outside service mode the device tree and the two USB panes do not exist.
    void DestroyUsbInfo();
    // Redraws the device tree from what the link's last scan found.
    void ShowDeviceTree();

    // The demo logger of --simulate: shows the plug/unplug button.
    void OfferSimulatorPlug(bool plugged);
    void SetSimulatorPlugged(bool plugged);

    QGroupBox* grOpt;
    QSpinBox* seTxTimeout;
    QSpinBox* seRcTimeout;
    QGroupBox* grUSBInf;
    QPointer<QTreeWidget> TV; // device tree
    QPointer<TextPane> RE1;   // connection log
    QPointer<TextPane> RE2;   // descriptor pane
    QGroupBox* grLog;
    TextPane* RE3; // log pane of every exchange
    QPushButton* btnSimPlug = nullptr;
    DeviceTree tree; // what the link fills

    // The resize rules of the tab (height split and the pane widths).
    void Relayout();

    // The reveal gesture: the right button held with Ctrl for 3 s on `area` (the
    // records grid) shows the log pane. Attached in service mode only.
    void WatchRevealGesture(QWidget* area);
    QTimer tmr1; // the gesture's 3 s
    void tmr1Timer();

signals:
    void SimulatorPlugToggled();
    // The log pane has just been revealed.
    void logRevealed();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> gestureArea_;
};

} // namespace rof2
