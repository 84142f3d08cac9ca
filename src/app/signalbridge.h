#pragma once
// Turns SIGTERM and SIGINT into a Qt signal on the UI thread: the handler only
// writes one byte into a socket pair, which a QSocketNotifier reads.
#include <QObject>

class QSocketNotifier;

namespace rof2 {

class SignalBridge : public QObject {
    Q_OBJECT
public:
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;
    // False when the socket pair or the handlers could not be set up.
    bool IsReady() const { return notifier_ != nullptr; }

signals:
    void TerminationRequested(int signal);

private:
    void Drain();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace rof2
