#include "views/clearrecordsview.h"

#include "views/recordsgrid.h"
#include "views/recordstab.h"

namespace rof2 {

void ClearRecordsTabView(RecordsTab& tab) {
    // One repaint at the end instead of one per step.
    tab.dbg3->setUpdatesEnabled(false);
    tab.tsRecordsShow(); // the emptied table; the sensor columns stay as they were
    tab.CombDate->clear();
    tab.CombPodvs->clear();
    // A choice that was not 0 runs its handler, which detaches the row test,
    // disables its list and the print action and hides the graph tab.
    tab.rgFiltPodv->SetItemIndex(0);
    tab.rgFiltDate->SetItemIndex(0);
    tab.dbg3->setUpdatesEnabled(true);
}

} // namespace rof2
