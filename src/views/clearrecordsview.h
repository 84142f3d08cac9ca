#pragma once
// The records tab after the records table was emptied: the grid shows the empty
// table, both lists are emptied and both filters are off, each switched off
// through its change handler, the suspension filter first.
namespace rof2 {

class RecordsTab;

void ClearRecordsTabView(RecordsTab& tab);

} // namespace rof2
