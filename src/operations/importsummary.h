#pragma once
// What an import says about itself once it is over: the new-record count and
// why the logger's memory stays uncleared. The window puts these texts into its
// status bar and a box; the command-line tool prints them.
#include "operations/importreader.h"

#include <QString>

namespace rof2 {

QString NewRecordsText(int count); // "Новых записей: %d"
// Why the logger's memory stays uncleared although the read itself went
// through: records the trimming left out, blocks not read whole. Empty when
// there are none (a failed read or a failed store is reported on its own).
// Lines are separated by a carriage return.
QString LeftInLoggerText(const ImportResult& result);

} // namespace rof2
