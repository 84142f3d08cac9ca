/*
 * Builds the service tab's widgets and places them by hand instead of with a layout. Relayout runs
 * on every resize and when the log appears; it splits the height below the time-out strip between
 * the USB group and the log group, and lays the tree and two text panes side by side.
 * DestroyUsbInfo deletes the tree and panes, and their QPointers then read null, which
 * ShowDeviceTree and Relayout check. The log group starts hidden and is shown only by tmr1Timer,
 * which the event filter starts on a Ctrl+right press over the watched area.
 */
#include "views/servicetab.h"

#include "settings/settingstable.h"
#include "views/icons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace rof2 {

namespace {
constexpr int kOptHeight = 61;
constexpr int kTreeWidth = 167;

// A tree whose selected node never changes: the user looks, does not choose.
class LockedTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Every click or key asks for no selection change, so the user cannot move the selection.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex&,
                                                         const QEvent*) const override {
        return QItemSelectionModel::NoUpdate;
    }
};
} // namespace

ServiceTab::ServiceTab(QWidget* parent) : QWidget(parent) {
    grOpt = new QGroupBox(this);
    grOpt->setObjectName(QStringLiteral("grOpt"));
    auto* opt = new QHBoxLayout(grOpt);
    opt->addWidget(new QLabel(QStringLiteral("Таймаут передачи, мс"), grOpt));
    seTxTimeout = new QSpinBox(grOpt);
    seTxTimeout->setObjectName(QStringLiteral("seTxTimeout"));
    // The range also limits typing to 4 digits.
    seTxTimeout->setRange(SettingMinimum(SettingKey::TxTimeout),
                          SettingMaximum(SettingKey::TxTimeout));
    seTxTimeout->setValue(SettingDefault(SettingKey::TxTimeout));
    opt->addWidget(seTxTimeout);
    opt->addSpacing(24);
    opt->addWidget(new QLabel(QStringLiteral("Таймаут приема, мс"), grOpt));
    seRcTimeout = new QSpinBox(grOpt);
    seRcTimeout->setObjectName(QStringLiteral("seRcTimeout"));
    seRcTimeout->setRange(SettingMinimum(SettingKey::RcTimeout),
                          SettingMaximum(SettingKey::RcTimeout));
    seRcTimeout->setValue(SettingDefault(SettingKey::RcTimeout));
    opt->addWidget(seRcTimeout);
    // The stretch keeps the time-out controls at the left; a button added later by
    // OfferSimulatorPlug lands after it, at the right end.
    opt->addStretch(1);

    grUSBInf = new QGroupBox(QStringLiteral("Инф. USB"), this);
    grUSBInf->setObjectName(QStringLiteral("grUSBInf"));
    TV = new LockedTree(grUSBInf);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    TV->setIndentation(16);
    TV->setIconSize(QSize(16, 16));
    TV->setFocusPolicy(Qt::NoFocus);
    RE1 = new TextPane(grUSBInf);
    RE1->setObjectName(QStringLiteral("RE1"));
    RE2 = new TextPane(grUSBInf);
    RE2->setObjectName(QStringLiteral("RE2"));
    RE2->KeepTop = true;

    grLog = new QGroupBox(QStringLiteral("Лог"), this);
    grLog->setObjectName(QStringLiteral("grLog"));
    auto* log = new QVBoxLayout(grLog);
    log->setContentsMargins(4, 4, 4, 4);
    RE3 = new TextPane(grLog);
    RE3->setObjectName(QStringLiteral("RE3"));
    log->addWidget(RE3);
    // While hidden, Relayout gives the USB group the whole height below the strip.
    grLog->hide();
    // The timer repeats, so tmr1Timer stops it on its first timeout.
    tmr1.setInterval(3000);
    connect(&tmr1, &QTimer::timeout, this, &ServiceTab::tmr1Timer);
}

void ServiceTab::DestroyUsbInfo() {
    // The QPointers read null after these deletes, so later code skips the missing widgets.
    delete TV;
    delete RE1;
    delete RE2;
}

void ServiceTab::ShowDeviceTree() {
    if (!TV)
        return;
    TV->clear();
    // items[i] is node i's widget item; a node's parent index must name an earlier node, or
    // items.at throws std::out_of_range.
    std::vector<QTreeWidgetItem*> items;
    for (const DeviceTreeNode& n : tree.Nodes()) {
        QTreeWidgetItem* it = n.parent < 0
                                  ? new QTreeWidgetItem(TV.data())
                                  : new QTreeWidgetItem(items.at(static_cast<size_t>(n.parent)));
        it->setText(0, n.text);
        it->setIcon(0, DeviceTreeIcon(n.image));
        items.push_back(it);
    }
    const auto& nodes = tree.Nodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        items[i]->setExpanded(nodes[i].expanded);
}

void ServiceTab::OfferSimulatorPlug(bool plugged) {
    // The button is made on the first call only; later calls just set its caption.
    if (!btnSimPlug) {
        btnSimPlug = new QPushButton(grOpt);
        btnSimPlug->setObjectName(QStringLiteral("btnSimPlug"));
        grOpt->layout()->addWidget(btnSimPlug);
        connect(btnSimPlug, &QPushButton::clicked, this, &ServiceTab::SimulatorPlugToggled);
    }
    SetSimulatorPlugged(plugged);
}

void ServiceTab::SetSimulatorPlugged(bool plugged) {
    if (btnSimPlug)
        btnSimPlug->setText(plugged ? QStringLiteral("Отключить имитатор РОФ-2")
                                    : QStringLiteral("Подключить имитатор РОФ-2"));
}

void ServiceTab::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Relayout();
}

void ServiceTab::Relayout() {
    const int w = width(), h = height();
    grOpt->setGeometry(0, 0, w, kOptHeight);
    // The USB information and the log share the height once the log is shown.
    const int usbH = grLog->isVisibleTo(this) ? (h - kOptHeight) / 2 : h - kOptHeight;
    grUSBInf->setGeometry(0, kOptHeight, w, usbH);
    grLog->setGeometry(0, kOptHeight + usbH, w, h - kOptHeight - usbH);

    const QRect c = grUSBInf->contentsRect().adjusted(4, 0, -4, -4);
    int x = c.left();
    if (TV) {
        TV->setGeometry(x, c.top(), kTreeWidth, c.height());
        x += kTreeWidth;
    }
    if (RE1) {
        // The width left for the panes is taken from the full contents rect, not the inset c; RE1
        // gets two fifths of it (590 - 167 = 423 gives 169), and RE2 runs from there to c's right
        // edge.
        const int rest = grUSBInf->contentsRect().width() - (TV ? kTreeWidth : 0);
        const int w1 = rest * 2 / 5;
        RE1->setGeometry(x, c.top(), w1, c.height());
        x += w1;
        if (RE2)
            RE2->setGeometry(x, c.top(), c.right() + 1 - x, c.height());
    }
}

void ServiceTab::WatchRevealGesture(QWidget* area) {
    gestureArea_ = area;
    area->installEventFilter(this);
}

bool ServiceTab::eventFilter(QObject* watched, QEvent* e) {
    if (gestureArea_ && watched == gestureArea_) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            // It must be exactly the right button and exactly Ctrl; another button or modifier
            // held as well does not start the count.
            if (me->buttons() == Qt::RightButton && me->modifiers() == Qt::ControlModifier)
                tmr1.start();
        } else if (e->type() == QEvent::MouseButtonRelease) {
            // Any release on the area before the 3 s stops the count, so the pane appears only for
            // a press held the whole time.
            tmr1.stop();
        }
    }
    return QWidget::eventFilter(watched, e);
}

void ServiceTab::tmr1Timer() {
    tmr1.stop();
    grLog->show();
    // Relayout is called here because showing grLog changes the height split and no resize
    // follows.
    Relayout();
    emit logRevealed();
}

} // namespace rof2
