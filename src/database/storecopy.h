#pragma once
// Copies one store into another (the database file of a PC onto the server that several PCs
// share): the records, the suspension registry and the clock times of each logger.
//
// Copying again copies nothing twice: a record whose key the target holds is left as it is,
// a suspension the target knows keeps its description (its sensor count is raised when the
// source knew more sensors, as an import raises it; an empty description takes the source's), and a
// logger's times become the later of the two. So a run that was stopped or cut off is completed by
// running it again, and PCs can bring their files onto the server one after the other.
//
// The records go over in transactions of kBatch rows; the registry and the clock times in one
// transaction before them. What was committed stays when a later batch fails.
#include "database/rof2store.h"

#include <QObject>
#include <QString>

#include <functional>

namespace rof2 {

struct StoreCopyCounts {
    qint64 records = 0;         // rows of the source's records table
    qint64 recordsCopied = 0;   // of them, new in the target
    qint64 recordsFailed = 0;   // refused by the target's rules (a message says which)
    int suspensions = 0;        // rows of the source's registry
    int suspensionsCopied = 0;  // added to the target's registry
    int suspensionsUpdated = 0; // known to the target with fewer sensors (raised) or without
                                // a description (given the source's)
    int loggers = 0;            // rows of the source's Sync table
    int loggersChanged = 0;     // added to the target's, or given a later time
    bool NothingCopied() const {
        return recordsCopied == 0 && suspensionsCopied == 0 && suspensionsUpdated == 0 &&
               loggersChanged == 0;
    }
};

class StoreCopy : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatch = 1000;

    StoreCopy(Rof2Store& from, Rof2Store& to, QObject* parent = nullptr);

    // Asked between batches; true ends the copy there (what was committed stays).
    void SetStopRequest(std::function<bool()> stop) { stop_ = std::move(stop); }

    // Copies everything; false with ErrorText() when a store failed (what was committed
    // before stays). Stopped() tells an ending on request from a finished copy.
    bool Run();
    bool Stopped() const { return stopped_; }
    const StoreCopyCounts& Counts() const { return counts_; }
    QString ErrorText() const { return error_; }
    // The first refusal of a row by the target's rules, when there was one.
    QString FirstRefusal() const { return firstRefusal_; }

signals:
    // Records gone over (copied or found there) of the source's total.
    void progressChanged(qint64 done, qint64 total);

private:
    bool CopyRegistryAndSync();
    bool CopyRecords();
    bool Failed(const QString& what, const QString& why);

    Rof2Store& from_;
    Rof2Store& to_;
    std::function<bool()> stop_;
    StoreCopyCounts counts_;
    QString error_;
    QString firstRefusal_;
    bool stopped_ = false;
};

} // namespace rof2
