#pragma once
// The progress window of the record import: a borderless-icon dialog that
// stays on top, takes no input and holds one gauge.
#include "operations/importreader.h"
#include "views/cngauge.h"

#include <QWidget>

namespace rof2 {

class TFProgress : public QWidget {
    Q_OBJECT
public:
    explicit TFProgress(QWidget* owner);
    // One step of an import: the phase's caption and colour, the gauge's range and position.
    void ShowImportStep(const ImportProgress& p);
    TCnGauge* CnG; // the gauge filling the client area
};

} // namespace rof2
