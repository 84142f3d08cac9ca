#pragma once
// For the start-up benchmark: with ROF2_EXIT_AFTER_FIRST_PAINT set in the
// environment, the program writes "painted" on stdout once the main window has
// painted for the first time and then closes as "Выход" does. Without the
// variable nothing is installed.
class QWidget;

namespace rof2 {

void ExitAfterFirstPaintIfAsked(QWidget& window);

} // namespace rof2
