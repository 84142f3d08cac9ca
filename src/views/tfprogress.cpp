/*
 * Builds the import's progress window: a dialog that stays on top, takes no input and holds one
 * TCnGauge filling it. ShowImportStep sets the window caption, the gauge's colour and its range
 * and position from each ImportProgress step.
 */
#include "views/tfprogress.h"

#include "views/importtexts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace rof2 {

TFProgress::TFProgress(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FProgress"));
    // Closing hides the window instead of deleting it, so the owner can show it again for a later
    // import.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    CnG = new TCnGauge(this);
    CnG->setObjectName(QStringLiteral("CnG"));
    CnG->SetFill(QColor(0, 255, 0), palette().color(QPalette::Window));
    CnG->SetShowText(true);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(13);
    f.setBold(true);
    CnG->setFont(f);
    QPalette pal = CnG->palette();
    pal.setColor(QPalette::WindowText, Qt::yellow);
    CnG->setPalette(pal);
    lay->addWidget(CnG);
    resize(334, 46);
    // The window is centred on the primary screen's available area; with no screen it stays where
    // it was placed.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // It only shows progress: nothing in it takes input.
    setEnabled(false);
}

void TFProgress::ShowImportStep(const ImportProgress& p) {
    setWindowTitle(ImportPhaseCaption(p.phase));
    // The fill turns red only for the phases ImportPhaseRed marks; nothing in this method turns it
    // back.
    if (ImportPhaseRed(p.phase))
        CnG->SetFill(Qt::red);
    // The range is set before the position, so the position is taken within the new range.
    CnG->SetMinValue(p.minimum);
    CnG->SetMaxValue(p.maximum);
    CnG->SetProgress(p.position);
}

} // namespace rof2
