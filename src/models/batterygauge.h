#pragma once
// How the battery figures are drawn: the width of the charge bar inside the
// battery body. The device side hands over the charge as a fraction; the pixels
// are worked out here, next to the window that draws them.
namespace rof2 {

// The charge bar for a body `bodyWidth` pixels wide (its frame included): the charged
// fraction of it less the frame's two pixels, rounded half to even. Negative under
// empty, which the window draws as an empty bar.
int ChargeBarWidth(double level, int bodyWidth);

} // namespace rof2
