/*
 * Builds the main window's frame from the constructor in a fixed order. The actions come first,
 * because the menu and the tool bar place the same QAction objects; then come the menu, the tool
 * bar and the four status bar panels. SetObjectHint keeps a hint unchanged in the "hint" property
 * and shows its ForScreen form as a tool tip, and ObjectHint reads the raw text back. Menu hovers
 * are passed on as menuItemHovered only while a menu is open, and ShowOperationStart and
 * ShowClearDb change the built parts later.
 */
#include "views/windowchrome.h"

#include "operations/statustext.h"
#include "views/hinttext.h"
#include "views/icons.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStatusBar>

namespace rof2 {

namespace {
constexpr int kToolBarHeight = 48;
// One width per status bar panel, by index: BuildStatusBar loops over SB.size(), so this array and
// SB must keep the same length.
const std::array<int, 4> kPanelWidths = {150, 150, 200, 150};

// Lets a disabled menu item be highlighted, so that its hint can be read: the print
// item's hint says exactly when printing becomes possible, which matters while it is not.
class MenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // Only this hint is answered here, letting a disabled item become the active one; every
        // other hint goes to the wrapped style.
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
} // namespace

void SetObjectHint(QObject* o, const QString& hint) {
    // The property keeps the hint as written, while the tool tip gets ForScreen's form of it. An
    // object that is neither an action nor a widget gets only the property.
    o->setProperty("hint", hint);
    if (auto* a = qobject_cast<QAction*>(o))
        a->setToolTip(ForScreen(hint));
    else if (auto* w = qobject_cast<QWidget*>(o))
        w->setToolTip(ForScreen(hint));
}

QString ObjectHint(const QObject* o) {
    return o ? o->property("hint").toString() : QString();
}

// The object is parented to the window, so it is deleted with it. BuildActions must run first,
// because the other builders read the act* pointers.
WindowChrome::WindowChrome(QMainWindow* window) : QObject(window), window_(window) {
    BuildActions();
    BuildMenu();
    BuildToolBar();
    BuildStatusBar();
}

void WindowChrome::BuildActions() {
    // An image below zero means no icon. actTimeRead, actCorrWrite and actTUCRead pass -1 and have
    // no icon. Every action is owned by the window.
    auto make = [this](const char* name, const QString& caption, const QString& hint, int image,
                       bool enabled, bool visible) {
        auto* a = new QAction(caption, window_);
        a->setObjectName(QLatin1String(name));
        if (image >= 0)
            a->setIcon(ActionIcon(image));
        SetObjectHint(a, hint);
        a->setEnabled(enabled);
        a->setVisible(visible);
        a->setIconVisibleInMenu(true);
        return a;
    };
    actRecRead = make("actRecRead", QStringLiteral("Чтение записей"),
                      QStringLiteral("Чтение записей из РОФ-2"), kImgRecRead, false, true);
    actTimeSynchr = make("actTimeSynchr", QStringLiteral("Синхронизация"),
                         QStringLiteral("Синхронизация времени РОФ-2 с компьютером"),
                         kImgTimeSynchr, false, true);
    actClearDB = make("actClearDB", QStringLiteral("Очистка БД"),
                      QStringLiteral("Полная очистка базы данных"), kImgClearDB, false, true);
    actClearDev = make("actClearDev", QStringLiteral("Очистка РОФ-2"),
                       QStringLiteral("Очистка памяти РОФ-2"), kImgClearDev, false, true);
    actPrint = make("actPrint", QStringLiteral("Печать"),
                    QStringLiteral("Печать суточного отчета.\r\n"
                                   "Возможна при активном фильтре по дате\r\n"
                                   "и неактивном - по номеру подвески."),
                    kImgPrint, false, true);
    actTimeRead = make("actTimeRead", QStringLiteral("Чтение времени"), QString(), -1, false, true);
    actCorrWrite =
        make("actCorrWrite", QStringLiteral("Запись поправки"), QString(), -1, false, true);
    // actExcel and actCalc start hidden as well as disabled. Only actExit and actTUCRead start
    // enabled.
    actExcel = make("actExcel", QStringLiteral("Экспорт в Excel"),
                    QStringLiteral("Экспорт в Excel"), kImgExcel, false, false);
    actExit = make("actExit", QStringLiteral("Выход"), QStringLiteral("Выход из программы"),
                   kImgExit, true, true);
    actTUCRead = make("actTUCRead", QStringLiteral("Чтение параметров"), QString(), -1, true, true);
    actCalc = make("actCalc", QStringLiteral("Экспорт в Calc"), QStringLiteral("Экспорт в Calc"),
                   kImgCalc, false, false);
}

void WindowChrome::BuildMenu() {
    QMenuBar* mm = window_->menuBar();
    mm->setObjectName(QStringLiteral("MM"));
    mmiFile = mm->addMenu(QStringLiteral("&Файл"));
    mmiFile->setObjectName(QStringLiteral("mmiFile"));
    mmiFile->addAction(actPrint);
    mmiFile->addAction(actExcel);
    mmiFile->addAction(actCalc); // pmiCalc
    mmiFile->addAction(actExit);
    mmiROF = mm->addMenu(QStringLiteral("&РОФ-2"));
    mmiROF->setObjectName(QStringLiteral("mmiROF"));
    mmiROF->addAction(actTimeSynchr);
    mmiROF->addAction(actRecRead);
    mmiROF->addAction(actClearDev);
    // Disabling the menu's own action greys the whole РОФ-2 menu, whatever its items' states.
    mmiROF->menuAction()->setEnabled(false);
    for (QMenu* m : {mmiFile, mmiROF}) {
        m->setStyleSheet(QStringLiteral("QMenu { icon-size: 32px; }"));
        // Each menu gets its own proxy of the application style, parented to the menu so it is
        // deleted with it.
        auto* style = new MenuStyle(QApplication::style()->name());
        style->setParent(m);
        m->setStyle(style);
        // A menu reports the hover of its actions wherever it happens, the tool bar's
        // buttons included; the menu hint is for the items of an open menu only.
        connect(m, &QMenu::hovered, this, [this, m](QAction* item) {
            // Example: pointing at the print button on the tool bar also makes mmiFile report
            // actPrint as hovered. With mmiFile closed, the visibility test drops that report.
            if (m->isVisible() && m->activeAction() == item)
                emit menuItemHovered(item);
        });
        // Emitting nullptr when a menu closes lets the receiver clear the hint it showed.
        connect(m, &QMenu::aboutToHide, this, [this] { emit menuItemHovered(nullptr); });
    }
    // Hovers on the menu bar itself are forwarded unfiltered.
    connect(mm, &QMenuBar::hovered, this, &WindowChrome::menuItemHovered);
}

void WindowChrome::BuildToolBar() {
    tlb1 = new QToolBar(window_);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setMovable(false);
    tlb1->setFloatable(false);
    tlb1->setIconSize(QSize(32, 32));
    tlb1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tlb1->setFixedHeight(kToolBarHeight);
    tlb1->setContextMenuPolicy(Qt::PreventContextMenu);
    tlb1->setStyleSheet(QStringLiteral("QToolBar#tlb1 { border-top: 1px solid palette(light);"
                                       " border-bottom: 1px solid palette(mid); spacing: 0px; }"
                                       "QToolBar#tlb1 QToolButton { width: 35px; height: 34px; }"
                                       "QToolBar#tlb1::separator { width: 8px; }"));
    // widgetForAction may return null; only a real button is named and sized, 39×38 inside the
    // 48-pixel bar.
    auto button = [this](QAction* a, const char* name) {
        tlb1->addAction(a);
        if (QWidget* w = tlb1->widgetForAction(a)) {
            w->setObjectName(QLatin1String(name));
            w->setFixedSize(39, 38);
        }
    };
    button(actRecRead, "tbtnRecRead");
    button(actTimeSynchr, "tbtnTimeSynchr");
    button(actClearDev, "tbtnClearDev");
    tlb1->addSeparator();
    button(actClearDB, "tbtnClearDB");
    button(actExcel, "tbtnExcel");
    button(actCalc, "tbtnCalc");
    button(actPrint, "tbtnPrint");
    tlb1->addSeparator();
    button(actExit, "tbtnExit");
    window_->addToolBar(Qt::TopToolBarArea, tlb1);
}

void WindowChrome::BuildStatusBar() {
    QStatusBar* sb = window_->statusBar();
    sb->setObjectName(QStringLiteral("SB"));
    sb->setFixedHeight(23);
    sb->setSizeGripEnabled(true);
    sb->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    // Panels are added left to right with their fixed widths; for example, SBPanel2 is 200 pixels
    // wide, the widest of the four.
    for (size_t i = 0; i < SB.size(); ++i) {
        auto* l = new QLabel(sb);
        l->setObjectName(QStringLiteral("SBPanel%1").arg(i));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setFixedWidth(kPanelWidths[i]);
        l->setContentsMargins(2, 0, 2, 0);
        sb->addWidget(l);
        SB[i] = l;
    }
}

void WindowChrome::ShowOperationStart(const QAction* action) {
    // Panel 2 takes the action's caption and panel 3 takes the running text.
    SB[2]->setText(action->text());
    SB[3]->setText(kOperationRunning);
    // The panels are repainted at once rather than on a later update, because the exchange that
    // follows blocks the event loop.
    window_->statusBar()->repaint();
}

void WindowChrome::ShowClearDb(bool on) {
    if (QWidget* b = tlb1->widgetForAction(actClearDB))
        b->setVisible(on);
    // The enabled state follows visibility, so outside service mode the action is both hidden and
    // disabled.
    actClearDB->setVisible(on);
    actClearDB->setEnabled(on);
}

} // namespace rof2
