#pragma once
// The Sync table: per logger (key SerN), when its clock was last synchronised
// and last corrected. Rows are found by SerN; a missing row is appended with
// SerN set, an existing one edited; the other time of the row is kept.
#include "database/rof2store.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace rof2 {

struct SyncRow {
    QString serN;
    std::optional<QDateTime> timeSync; // none: never synchronised (or unreadable)
    std::optional<QDateTime> timeCorr; // none: never corrected
};

class SyncTable {
public:
    // SerN holds at most this many characters.
    static constexpr int kSerNLength = 10;

    explicit SyncTable(Rof2Store& store) : store_(store) {}

    // The key a serial number is kept under: its first ten characters, so that a
    // longer serial is looked up the same way it was written.
    static QString Key(const QString& serialNumber);

    std::optional<SyncRow> Find(const QString& serialNumber);
    // Edit-or-append of one time of the row; false with ErrorText() when the store failed.
    bool SetTimeSync(const QString& serialNumber, const QDateTime& t);
    bool SetTimeCorr(const QString& serialNumber, const QDateTime& t);
    std::vector<SyncRow> Rows(); // in SerN order

    QString ErrorText() const { return error_; }

private:
    bool Set(const char* statement, const QString& serialNumber, const QDateTime& t);
    Rof2Store& store_;
    QString error_;
};

} // namespace rof2
