#pragma once
// The program's long time format: the system's until the first print command of the
// run, "hh:mm" from then on. The report's footer and the time of the Calc export are
// written with it, so that after one print preview neither shows seconds.
#include <QLocale>
#include <QString>

namespace rof2 {

// The format in force now.
QString LongTimeFormat();
// The print command's change; it stays for the rest of the run.
void SetLongTimeFormat(const QString& format);
// The program's locale's long time format as a time of day: without the time zone,
// which a time read off the wall clock does not carry.
QString SystemLongTimeFormat();
// The same of any locale.
QString LongTimeFormatOf(const QLocale& locale);

inline constexpr const char* kPrintTimeFormat = "hh:mm";

} // namespace rof2
