// Exchanges with the logger on a thread of their own: the import read that way
// gives what the import read right here gives; the exchanges run off the calling
// thread while everything else (the store, every signal, the trace) stays on it;
// the caller's events go on during a slow exchange; the simulated logger may be
// unplugged meanwhile; an event's own exchanges wait their turn; a close request
// ends the import at the next block with what was read kept.
#include "common/testrecords.h"
#include "database/rof2store.h"
#include "device/rof2lib.h"
#include "operations/devicesession.h"
#include "operations/importreader.h"
#include "simulator/loggermodel.h"
#include "simulator/simulatedbackend.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <mutex>
#include <set>

using namespace rof2;
using test::Rec;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(13, 5, 7, 123));

// The threads that wrote to and read from the device.
struct ThreadLog {
    std::mutex mutex;
    std::set<QThread*> threads;
    void Note() {
        const std::lock_guard lock(mutex);
        threads.insert(QThread::currentThread());
    }
};

class NotingDevice : public UsbDevice {
public:
    NotingDevice(std::unique_ptr<UsbDevice> d, ThreadLog& log) : d_(std::move(d)), log_(log) {}
    bool DeviceDescriptor(std::array<uint8_t, 18>& out) override {
        return d_->DeviceDescriptor(out);
    }
    bool StringDescriptor(uint8_t i, uint16_t lang, std::vector<uint8_t>& out) override {
        return d_->StringDescriptor(i, lang, out);
    }
    int Speed() override { return d_->Speed(); }
    std::vector<PipeInfo> Pipes() override { return d_->Pipes(); }
    bool SetPipeTimeout(uint8_t pipe, uint32_t ms) override { return d_->SetPipeTimeout(pipe, ms); }
    bool Write(uint8_t pipe, const uint8_t* data, uint32_t n, uint32_t& written) override {
        log_.Note();
        return d_->Write(pipe, data, n, written);
    }
    bool Read(uint8_t pipe, uint8_t* data, uint32_t capacity, uint32_t& received) override {
        log_.Note();
        return d_->Read(pipe, data, capacity, received);
    }

private:
    std::unique_ptr<UsbDevice> d_;
    ThreadLog& log_;
};

class NotingBackend : public UsbBackend {
public:
    NotingBackend(UsbBackend& b, ThreadLog& log) : b_(b), log_(log) {}
    std::vector<UsbCandidate> Candidates() override { return b_.Candidates(); }
    std::unique_ptr<UsbDevice> Inspect(const UsbCandidate& c, std::string& error) override {
        return b_.Inspect(c, error);
    }
    std::unique_ptr<UsbDevice> Open(const UsbCandidate& c, std::string& error) override {
        auto d = b_.Open(c, error);
        return d ? std::make_unique<NotingDevice>(std::move(d), log_) : nullptr;
    }

private:
    UsbBackend& b_;
    ThreadLog& log_;
};

// A trace that notes a line written from any thread but its own.
class OwnThreadSink : public LineListSink {
public:
    void AppendLine(const QString& line) override {
        if (QThread::currentThread() != owner_)
            ++foreignLines;
        LineListSink::AppendLine(line);
    }
    int foreignLines = 0;

private:
    QThread* owner_ = QThread::currentThread();
};

// The longest gap between two ticks of a timer on this thread.
class Ticker {
public:
    explicit Ticker(int intervalMs) {
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest = std::max(longest, now - last_);
            last_ = now;
            ++ticks;
        });
        clock_.start();
        timer_.start();
    }
    int ticks = 0;
    qint64 longest = 0;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};

struct Fixture {
    QTemporaryDir tmp;
    Rof2Store store;
    sim::LoggerModel model{[] { return kNow; }};
    sim::SimulatedBackend simulated;
    ThreadLog exchangeThreads;
    NotingBackend backend{simulated, exchangeThreads};
    int device = -1;
    DeviceSession session{&backend, [] { return kNow; }};
    OwnThreadSink trace;

    explicit Fixture(bool thread) {
        if (!store.Open(tmp.path()))
            qFatal("store: %s", qPrintable(store.ErrorText()));
        for (int i = 0; i < kBlockCount; ++i)
            model.SetRecord(i, Rec(static_cast<uint32_t>(i + 1)));
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        device = simulated.AddDevice(info);
        UsbLink& link = session.Link();
        link.UsbEnabled = true;
        link.SetTrace(&trace);
        link.UsbOpen();
        if (!link.Connected)
            qFatal("simulated logger not connected");
        if (thread)
            session.StartExchangeThread();
    }
};

// An import through the session as the window runs it, with the thread of every
// signal noted.
struct Import {
    RecordWriter writer;
    ImportReader reader;
    QStringList events;
    int foreignSignals = 0;

    explicit Import(Fixture& f) : writer(f.store), reader(f.session.Link(), writer) {
        reader.SetExchangeRunner(f.session.Runner());
        reader.SetStopRequest(f.session.StopRequest());
        const auto note = [this](const QString& e) {
            if (QThread::currentThread() != qApp->thread())
                ++foreignSignals;
            events << e;
        };
        QObject::connect(&reader, &ImportReader::started, [note] { note("start"); });
        QObject::connect(&reader, &ImportReader::progressChanged, [note](const ImportProgress& p) {
            note(QStringLiteral("progress %1 %2").arg(int(p.phase)).arg(p.position));
        });
        QObject::connect(&reader, &ImportReader::progressEnded, [note] { note("ended"); });
        QObject::connect(&writer, &RecordWriter::suspensionsChanged,
                         [note] { note("suspensions"); });
        QObject::connect(&reader, &ImportReader::finished, [note](const ImportResult& r) {
            note(QStringLiteral("finished %1 %2 %3")
                     .arg(r.newRecords)
                     .arg(r.ClearAllowed())
                     .arg(r.lastCode));
        });
    }
    ImportResult Run(qint64 maxRecords = 20440) {
        ImportSettings s;
        s.maxRecords = maxRecords;
        return reader.Run(s);
    }
};

} // namespace

class TestExchangeThread : public QObject {
    Q_OBJECT
private slots:
    // The same import, read here and through the thread: the same rows, events and
    // trace; only the exchanges left the calling thread.
    void importThroughTheThreadGivesTheSameAsHere() {
        Fixture here(false);
        Import a(here);
        const ImportResult ra = a.Run(400);
        Fixture there(true);
        Import b(there);
        const ImportResult rb = b.Run(400);

        QCOMPARE(rb.newRecords, ra.newRecords);
        QCOMPARE(rb.trimmed, ra.trimmed);
        QCOMPARE(rb.ClearAllowed(), ra.ClearAllowed());
        QCOMPARE(there.store.RecordCount(), here.store.RecordCount());
        QCOMPARE(b.events, a.events);
        QCOMPARE(there.trace.lines, here.trace.lines);

        QCOMPARE(here.exchangeThreads.threads, std::set<QThread*>{qApp->thread()});
        QCOMPARE(there.exchangeThreads.threads.size(), size_t(1));
        QVERIFY(!there.exchangeThreads.threads.count(qApp->thread()));
        QCOMPARE(b.foreignSignals, 0);
        QCOMPARE(there.trace.foreignLines, 0);
    }

    // A slow exchange leaves the caller's timers running; here it is frozen.
    void callerHandlesEventsDuringASlowExchange() {
        Fixture f(true);
        f.simulated.latencyMs = 300;
        Ticker ticker(10);
        QElapsedTimer t;
        t.start();
        ParamsRead read;
        f.session.Exchange([&] { read = ReadParams(f.session.Link()); });
        QCOMPARE(read.code, kRcOk);
        QVERIFY(t.elapsed() >= 300);
        QVERIFY2(ticker.ticks >= 5, qPrintable(QString::number(ticker.ticks)));
        QVERIFY2(ticker.longest < 250, qPrintable(QString::number(ticker.longest)));
        QVERIFY(f.session.Busy() == false);
    }

    // The UI thread unplugs the logger while the exchange thread waits for its
    // reply: the exchange fails as on a real bus, and nothing else happens.
    void unplugDuringAnExchange() {
        Fixture f(true);
        f.simulated.latencyMs = 200;
        QTimer::singleShot(50, [&f] { f.simulated.Unplug(f.device); });
        ParamsRead read;
        f.session.Exchange([&] { read = ReadParams(f.session.Link()); });
        QCOMPARE(read.code, kRcNoReply);
        QVERIFY(!f.simulated.IsPlugged(f.device));
        f.simulated.Replug(f.device);
        QVERIFY(f.simulated.IsPlugged(f.device));
    }

    // An event handled during the exchanges that makes exchanges of its own waits
    // for the running ones: the trace shows one exchange after the other, and a
    // device-change event waits for both.
    void exchangesOfAnEventWaitTheirTurn() {
        Fixture f(true);
        f.simulated.latencyMs = 100;
        QSignalSpy handled(&f.session, &DeviceSession::usbEventHandled);
        ParamsRead inner;
        QTimer::singleShot(20, [&] {
            f.session.HandleUsbEvent(kEventArrival);
            f.session.Exchange([&] { inner = ReadParams(f.session.Link()); });
            QCOMPARE(handled.count(), 0);
        });
        MemoryRead outer;
        f.session.Exchange(
            [&] { outer = ReadMemory(f.session.Link(), kFirstBlockAddress, kBlockSize); });
        QCOMPARE(outer.code, kRcOk);
        QCOMPARE(inner.code, kRcOk);
        // Two exchanges of two lines each, the memory read first.
        QCOMPARE(f.trace.lines.size(), 6);
        QCOMPARE(f.trace.lines.at(0), QStringLiteral("1"));
        QCOMPARE(f.trace.lines.at(3), QStringLiteral("2"));
        QCOMPARE(f.trace.foreignLines, 0);
        QTRY_COMPARE(handled.count(), 1);
    }

    // A close requested during a slow import ends it at the next block: what was
    // read is committed, clearing stays off, and the close is announced at once.
    void closeRequestEndsASlowImportAtTheNextBlock() {
        Fixture f(true);
        f.simulated.latencyMs = 20;
        QSignalSpy due(&f.session, &DeviceSession::closeDue);
        Import import(f);
        QElapsedTimer t;
        QTimer::singleShot(400, [&] {
            t.start();
            f.session.SetClosePending(true);
        });
        ImportResult r;
        {
            const DeviceSession::Operation op(f.session);
            r = import.Run();
        }
        const qint64 stopMs = t.elapsed();
        QVERIFY(r.stopped);
        QVERIFY(r.committed);
        QVERIFY(!r.ClearAllowed());
        QVERIFY(r.blocksRead > 0 && r.blocksRead < kBlockCount);
        QCOMPARE(r.newRecords, r.blocksRead);
        QCOMPARE(f.store.RecordCount(), qint64(r.blocksRead));
        QVERIFY2(stopMs < 500, qPrintable(QString::number(stopMs)));
        QTRY_COMPARE(due.count(), 1);
        f.store.Close();
        Rof2Store again;
        QVERIFY(again.Open(f.tmp.path()));
        QCOMPARE(again.RecordCount(), qint64(r.blocksRead));
    }
};

QTEST_MAIN(TestExchangeThread)
#include "tst_exchangethread.moc"
