#pragma once
// What the window shows of a record import: the progress window's captions,
// the new-records panel and the box that says why the logger's memory stays
// uncleared.
#include "operations/importreader.h"

#include <QString>

namespace rof2 {

inline const QString kImportReadCaption = QStringLiteral("Считывание записей из РОФ-2");
inline const QString kImportTrimCaption = QStringLiteral("Удаление лишних записей");

// The progress window's caption of a phase; the trimming is drawn in red.
QString ImportPhaseCaption(ImportPhase phase);
bool ImportPhaseRed(ImportPhase phase);

QString NewRecordsText(int count); // "Новых записей: %d"
// Why the logger's memory stays uncleared although the read itself went
// through: records the trimming left out, blocks not read whole. Empty when
// there are none (a failed read or a failed store is reported on its own).
QString LeftInLoggerText(const ImportResult& result);

} // namespace rof2
