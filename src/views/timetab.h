#pragma once
// The Time tab "Время": the logger's clock beside the computer's, the last
// synchronisation and correction of the connected logger, and, in service
// mode, the correction controls and the Sync grid. The tab runs the clock
// operations on the logger and shows what they return; the window's actions
// call them inside a device operation and report the result in the status bar.
#include "database/synctable.h"
#include "operations/clocksync.h"
#include "operations/devicetimeview.h"
#include "settings/settings.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;

namespace rof2 {

class DialogService;
class Rof2Store;
class UsbLink;

// The new-correction box: a spin box whose text may be empty, meaning "no value".
class CorrSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit CorrSpinBox(QWidget* parent = nullptr);
    void Clear();
    // Shows `v` also when it equals the value the box held before it was emptied.
    void SetCorr(int v);
    // Empty, or a text that is no number yet (a lone minus sign).
    bool IsEmpty() const;
};

class TimeTab : public QWidget {
    Q_OBJECT
public:
    explicit TimeTab(QWidget* parent = nullptr);
    ~TimeTab() override;

    // The clock operations work on this link and the store's Sync table; a reply
    // that is no clock reading, or a correction not taken, is heard as a beep. The
    // delay box edits the settings' TimeRdDelay, which the synchronisation uses. The
    // exchanges run through `run` (none: right here).
    void AttachClock(UsbLink& link, Rof2Store& store, Settings& settings,
                     std::function<QDateTime()> now, DialogService& dialogs,
                     ExchangeRunner run = {});
    // The last synchronisation and correction of the connected logger.
    void ShowLastSync();
    // Reads the logger's clock into the fields; true when the logger answered.
    bool ReadClock();
    // Sets the logger's clock to the computer's plus the delay and shows the reply.
    SyncResult Synchronise();
    // Writes `value` as the new correction and shows the logger's echo.
    CorrectionResult WriteCorrection(int value);
    // The Sync grid, in service mode.
    void ShowSyncGrid();

    // Service mode shows the correction controls, the delay and the Sync grid,
    // and gives the times milliseconds.
    void SetServiceMode(bool on);
    bool ServiceMode() const { return serviceMode_; }

    // The buttons run the actions and follow their enabled state.
    void BindActions(QAction* timeRead, QAction* timeSynchr, QAction* corrWrite);

    // "dd.MM.yyyy hh:mm:ss.zzz" in service mode, "dd.MM.yyyy hh:mm:ss" otherwise.
    QString TimeText(const QDateTime& t) const;
    static QString MillisecondText(const QDateTime& t); // always with milliseconds
    // The logger's time in the Russian short date and long time; the time is left
    // out when it is exactly midnight.
    static QString DeviceTimeText(const QDateTime& t);
    // The date-time a missing value of the Sync table reads as.
    static QDateTime ZeroDateTime();

    // Empties what the last reading of the logger showed.
    void ClearDeviceFields();
    // Shows a decoded clock reply (DeviceTime, LEDeltaT, LECorrCurr, weekday, proposal).
    void ShowDeviceTime(const DeviceTimeView& v);
    // The computer time used by the last read or synchronisation.
    void ShowComputerTime(const QString& text, const QDateTime& t);
    // LECorrCurr's background: the normal colour, or yellow when the echo differed.
    void MarkCorrEcho(bool matches);
    bool CorrEchoMarked() const { return corrMarked_; }
    // The Sync grid.
    void ShowSyncRows(const std::vector<SyncRow>& rows);

    // The value to write; none while the box is empty.
    std::optional<int> NewCorrValue() const;

    // Form fields of the clock operations.
    QDateTime DeviceTime;
    int CurrentCorr = 0;
    int NewCorr = 0; // kept current by seCorrNewChange
    QDateTime LastSyncTime;
    QDateTime LastCorrTime;

    QLineEdit* leLastSync;
    QLineEdit* leLastCorr; // service
    QLineEdit* leCompTime;
    QLabel* STPCWeekDay;
    QLineEdit* leDeviceTime;
    QLabel* STDevWeekDay;
    QLineEdit* LEDeltaT;
    QLineEdit* LECorrCurr;  // service
    CorrSpinBox* seCorrNew; // service
    QSpinBox* seDelay;      // service; milliseconds added to the time sent
    QTableWidget* dbgSync;  // service; the Sync table, read-only
    QPushButton* btnTimeRead;
    QPushButton* btnTimeSynchr;
    QPushButton* btnCorrWrite; // service

    // The label of a labelled control (tests read the captions).
    QLabel* LabelOf(const QWidget* control) const;

private:
    void ShowDeviceTimeView(const std::optional<DeviceTimeView>& v);
    void seCorrNewChange(int value);
    QLineEdit* MakeEdit(const char* name);
    void SetReadOnlyColour(QLineEdit* e, const QColor& c);

    std::unique_ptr<SyncTable> syncTable_;
    std::unique_ptr<ClockSync> clock_;
    DialogService* dialogs_ = nullptr;
    Settings* settings_ = nullptr;
    bool serviceMode_ = false;
    bool corrMarked_ = false;
    std::vector<QWidget*> serviceOnly_;
    std::vector<std::pair<const QWidget*, QLabel*>> labels_;
};

} // namespace rof2
