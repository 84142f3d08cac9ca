#pragma once
// What the window runs by itself when the logger connects.

namespace rof2 {

struct ConnectPlan {
    bool readTime = false; // the Time tab is open: show the logger's clock
    bool synchronise = false;
    bool readRecords = false;
};

// The first connection after a successful memory clear skips the automatic
// synchronisation and import once (the logger was just emptied on purpose);
// `justCleared` is reset then.
ConnectPlan PlanOnConnect(bool timeTabActive, bool& justCleared, bool autoSync, bool autoRead);

} // namespace rof2
