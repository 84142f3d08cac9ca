#pragma once

#include <QByteArrayView>
#include <QString>

namespace rof2 {

// Decodes text in the Cyrillic Windows code page 1251. Settings files written on the old
// platform use it, and Qt 6 has no codec for it without ICU. The one byte the code page
// leaves undefined (0x98) becomes U+FFFD.
QString decodeCp1251(QByteArrayView bytes);

} // namespace rof2
