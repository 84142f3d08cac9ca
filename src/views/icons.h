#pragma once
// The program's own pictures, drawn in code: the 32 x 32 images of the actions
// (shared by the menu and the tool bar) and the small images of the device tree.
#include <QIcon>

namespace rof2 {

enum ActionImage {
    kImgRecRead = 0,
    kImgTimeSynchr = 1,
    kImgClearDev = 2,
    kImgClearDB = 3,
    kImgPrint = 4,
    kImgExcel = 5,
    kImgExit = 6,
    kImgCalc = 7,
};

QIcon ActionIcon(int image);
// 0 another device, 1 the logger.
QIcon DeviceTreeIcon(int image);

} // namespace rof2
