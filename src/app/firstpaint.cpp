/*
 * When ROF2_EXIT_AFTER_FIRST_PAINT is non-empty, an event filter goes on the main window. On the
 * window's first paint it queues a print of "painted" and an exit with code 0.
 */
#include "app/firstpaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace rof2 {
namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_) {
            // The flag makes sure only one timer is queued, even though paint events keep coming.
            seen_ = true;
            // After the rest of this paint pass: the children paint after their window.
            QTimer::singleShot(0, this, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        // The event is passed on, so the window still paints.
        return QObject::eventFilter(watched, e);
    }

private:
    bool seen_ = false;
};

} // namespace

void ExitAfterFirstPaintIfAsked(QWidget& window) {
    if (qEnvironmentVariableIsEmpty("ROF2_EXIT_AFTER_FIRST_PAINT"))
        return;
    // The filter is a child of the window and is deleted with it.
    window.installEventFilter(new FirstPaint(&window));
}

} // namespace rof2
