#pragma once
// What the window shows of a record import: the progress window's captions.
// The summary (new records, why the memory stays uncleared) is the import's own.
#include "operations/importreader.h"
#include "operations/importsummary.h"

#include <QString>

namespace rof2 {

inline const QString kImportReadCaption = QStringLiteral("Считывание записей из РОФ-2");
inline const QString kImportTrimCaption = QStringLiteral("Удаление лишних записей");

// The progress window's caption of a phase; the trimming is drawn in red.
QString ImportPhaseCaption(ImportPhase phase);
bool ImportPhaseRed(ImportPhase phase);

} // namespace rof2
