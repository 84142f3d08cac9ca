#include "operations/importreader.h"

#include "device/rof2lib.h"

#include <span>

namespace rof2 {

namespace {

// A block that claims a record but did not pass its check: spoiled on the way,
// or in the logger itself; only another read tells which.
bool FailedCheck(BlockStatus s) {
    return s == BlockStatus::Truncated || s == BlockStatus::BadCrc || s == BlockStatus::BadBcd ||
           s == BlockStatus::BadDateTime;
}

} // namespace

ImportReader::ImportReader(UsbLink& link, RecordWriter& writer, QObject* parent)
    : QObject(parent), link_(link), writer_(writer) {
    qRegisterMetaType<ImportProgress>();
    qRegisterMetaType<ImportResult>();
    connect(&writer_, &RecordWriter::trimStarted, this, [this](int excess) {
        progress_ = ImportProgress{ImportPhase::Trimming, 0, excess, excess};
        emit progressChanged(progress_);
    });
    connect(&writer_, &RecordWriter::trimProgress, this, [this](int remaining) {
        progress_.position = remaining;
        emit progressChanged(progress_);
    });
}

QString ImportReader::ErrLine(ResultCode code) {
    return QString::asprintf("Err %.d", static_cast<int>(code));
}

ImportResult ImportReader::Run(const ImportSettings& settings) {
    result_ = ImportResult{};
    emit started();

    progress_ = ImportProgress{ImportPhase::Reading, kFirstBlockAddress,
                               static_cast<int>(kMemorySize), kFirstBlockAddress};
    emit progressChanged(progress_);

    // A failure here is shown by the link and does not stop the import.
    link_.UsbSetTimeouts(settings.txTimeoutMs, settings.rcTimeoutMs, true);

    if (!writer_.Begin()) {
        // Without a transaction the rows would not be committed as one; read
        // nothing rather than leave the logger's records half copied.
        result_.storeError = writer_.ErrorText();
        result_.lastCode = kRcSoftwareFault;
        emit progressEnded();
        emit storeFailed(result_.storeError);
        return Finish();
    }

    uint16_t address = kFirstBlockAddress;
    ResultCode code = kRcOk;
    do {
        if (stop_ && stop_()) {
            result_.stopped = true;
            break;
        }
        BlockDecodeResult block;
        int rereads = 0;
        RunExchanges(run_, [&] { code = ReadBlock(address, block, rereads); });
        result_.rereads += rereads;
        if (code != kRcOk) {
            link_.AppendTrace(ErrLine(code));
        } else {
            ++result_.blocksRead;
            switch (block.status) {
            case BlockStatus::Ok:
                if (writer_.Store(block.record))
                    ++result_.newRecords;
                break;
            case BlockStatus::NoRecord:
                break;
            case BlockStatus::Truncated:
                // Not a record the logger lacks but one that did not arrive.
                ++result_.incompleteBlocks;
                break;
            case BlockStatus::BadCrc:
            case BlockStatus::BadBcd:
            case BlockStatus::BadDateTime:
                // Skipped as before, but the record it claims is in the logger only.
                ++result_.unreadableBlocks;
                break;
            }
        }
        address = static_cast<uint16_t>(address + kBlockSize);
        progress_.position += static_cast<int>(kBlockSize);
        emit progressChanged(progress_);
    } while (code == kRcOk && address < kMemorySize);
    result_.lastCode = code;
    result_.allBlocksRead = code == kRcOk && !result_.stopped &&
                            result_.blocksRead == kBlockCount && result_.incompleteBlocks == 0;
    result_.rowsFailed = writer_.RowsFailed();

    // The rows read so far are kept whatever ended the loop.
    result_.committed = writer_.Commit();
    if (!result_.committed) {
        result_.storeError = writer_.ErrorText();
        result_.newRecords = 0;
        emit storeFailed(result_.storeError);
    } else {
        result_.trimmed = writer_.Trim(settings.maxRecords);
        if (result_.trimmed < 0) {
            result_.storeError = writer_.ErrorText();
            emit storeFailed(result_.storeError);
        }
        result_.trimmedAway = writer_.TrimmedAway();
    }
    emit progressEnded();
    return Finish();
}

ImportResult ImportReader::Finish() {
    emit finished(result_);
    return result_;
}

ResultCode ImportReader::ReadBlock(uint16_t address, BlockDecodeResult& block, int& rereads) {
    for (int attempt = 0;; ++attempt) {
        const MemoryRead read = ReadMemory(link_, address, static_cast<uint8_t>(kBlockSize));
        if (read.code != kRcOk)
            return read.code;
        block = DecodeBlock(std::span<const uint8_t>(read.bytes), read.received);
        if (!FailedCheck(block.status) || attempt == kRereads)
            return read.code;
        ++rereads;
    }
}

} // namespace rof2
