#pragma once

#include <QObject>

class QSocketNotifier;

namespace vantro {

// Turns SIGTERM and SIGINT into a quitRequested() signal on the main thread: the handler
// only writes one byte to a socket pair, which the event loop reads. One per process.
class QuitSignalWatcher final : public QObject {
    Q_OBJECT

public:
    explicit QuitSignalWatcher(QObject* parent = nullptr);
    ~QuitSignalWatcher() override;

    // False when the socket pair or the handlers could not be installed.
    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void quitRequested();

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vantro
