#pragma once
// The window's side of a record import: the progress window while the logger is
// read, the registry's messages and list refresh, the date list afterwards, the
// boxes of its failures and of records left in the logger.
#include "operations/importreader.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace rof2 {

class DeviceSession;
class DialogService;
class SuspensionsTab;
class RecordsTab;
class Rof2Store;
class Settings;
class TFProgress;

class ImportView : public QObject {
    Q_OBJECT
public:
    ImportView(QWidget& window, DialogService& dialogs, RecordsTab& records,
               SuspensionsTab& suspensions);

    struct Steps {
        std::function<void()> started;                     // the first exchange begins
        std::function<void(const ImportResult&)> finished; // before the progress window closes
    };
    // Reads the logger into the store to the end, with the window disabled meanwhile,
    // and leaves the records view showing the new rows. The blocks are read through
    // the session's exchanges (off this thread when it has an exchange thread), the
    // rows written here; a close requested meanwhile ends the reading at the next
    // block, and what was read is kept.
    ImportResult Run(DeviceSession& session, Rof2Store& store, const Settings& settings,
                     const Steps& steps);
    // After the device operation has ended: why "Очистка РОФ-2" stays off after a read
    // that went through, and how to keep the records only the logger still holds.
    void ExplainResult(const ImportResult& result);

    bool Running() const { return running_; }
    TFProgress* Progress() const { return progress_; }
    // Called after every progress step (tests watch the gauge).
    std::function<void(const TFProgress&)> OnProgressShown;

private:
    void ShowStep(const ImportProgress& p);
    void EndProgress();

    QWidget& window_;
    DialogService& dialogs_;
    RecordsTab& records_;
    SuspensionsTab& suspensions_;
    QPointer<TFProgress> progress_;
    bool running_ = false;
};

} // namespace rof2
