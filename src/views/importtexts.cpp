/*
 * Maps an import phase to its progress caption and red flag; only Trimming differs.
 */
#include "views/importtexts.h"

namespace rof2 {

QString ImportPhaseCaption(ImportPhase phase) {
    return phase == ImportPhase::Trimming ? kImportTrimCaption : kImportReadCaption;
}

bool ImportPhaseRed(ImportPhase phase) {
    return phase == ImportPhase::Trimming;
}

} // namespace rof2
