#pragma once
// What frames the main window's pages: its actions (shared by the menu and the
// tool bar), the menu with its hint hook, the tool bar and the four status bar
// panels. The window decides what the actions do; this only builds and places them.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QToolBar>

#include <array>
#include <functional>

class QMainWindow;

namespace rof2 {

// A control's or an action's hint: kept as written in the "hint" property (tests
// read it there), shown as a tool tip.
void SetObjectHint(QObject* o, const QString& hint);
QString ObjectHint(const QObject* o);

class WindowChrome : public QObject {
    Q_OBJECT
public:
    // Builds everything on `window`; actions start as the program starts them
    // (the device actions off until a logger is connected).
    explicit WindowChrome(QMainWindow* window);

    QAction* actRecRead;
    QAction* actTimeSynchr;
    QAction* actClearDB;
    QAction* actClearDev;
    QAction* actPrint;
    QAction* actTimeRead;
    QAction* actCorrWrite;
    QAction* actExcel;
    QAction* actExit;
    QAction* actTUCRead;
    QAction* actCalc;
    QMenu* mmiFile;
    QMenu* mmiROF;
    QToolBar* tlb1;
    std::array<QLabel*, 4> SB{}; // status bar panels

    // Shows an action's caption and "operation running" at once: the exchange
    // that follows blocks the window.
    void ShowOperationStart(const QAction* action);
    // The clear-database button exists only in service mode.
    void ShowClearDb(bool on);

signals:
    // A menu item (or nothing, when the menu closes) under the pointer.
    void menuItemHovered(QAction* item);

private:
    void BuildActions();
    void BuildMenu();
    void BuildToolBar();
    void BuildStatusBar();

    QMainWindow* window_;
};

} // namespace rof2
