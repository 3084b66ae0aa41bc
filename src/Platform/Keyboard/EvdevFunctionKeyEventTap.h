#pragma once

#include "Platform/Keyboard/EvdevDeviceCapabilities.h"
#include "Platform/Keyboard/EvdevHotkeyEventDecoder.h"
#include "Platform/Keyboard/HotkeyEventTapping.h"
#include "Platform/Keyboard/HotkeyTapRecovering.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace vantro {

// Observes the Fn key on the keyboard devices (/dev/input/event*): every readable device
// that reports KEY_FN, and every other keyboard (a key typed on any of them while Fn is
// held still cancels a lone Fn press). Devices are read, never grabbed, so every other
// program keeps its input; X clients never receive KEY_FN, so nothing needs swallowing and
// the decisions are used only to fire the shortcut. Devices plugged in while active are
// picked up, unplugged ones dropped.
//
// "Trusted" means at least one device that reports KEY_FN can be read; without one, start
// fails. When the kernel drops events of a device (it was not read fast enough) or a
// device fails, the recovery handed in from above decides: it tears everything down and
// may install it again later; without one the tap stays down until the next start. Nothing is recorded: the
// decoder keeps only which modifiers are down, and the devices are open only while the tap is active. Main
// thread only.
class EvdevFunctionKeyEventTap final : public QObject, public HotkeyEventTapping {
    Q_OBJECT

public:
    using Probe = std::function<std::optional<EvdevDeviceCapabilities>(int fd)>;

    // Builds the recovery from the tap's own trust check (canReadFunctionKey).
    using RecoveryFactory
        = std::function<std::unique_ptr<HotkeyTapRecovering>(HotkeyTapRecovering::TrustCheck)>;

    struct Options {
        QString directory = QStringLiteral("/dev/input");
        Probe probe = &EvdevDeviceCapabilities::probe;
        RecoveryFactory recovery;
    };

    EvdevFunctionKeyEventTap();
    explicit EvdevFunctionKeyEventTap(Options options, QObject* parent = nullptr);
    ~EvdevFunctionKeyEventTap() override;

    bool start(DecisionHandler handler) override;
    void stop() override;

    // At least one device that reports the Fn key can be opened for reading now.
    bool canReadFunctionKey() const;

    bool isActive() const { return m_installed; }
    int openDeviceCount() const { return static_cast<int>(m_devices.size()); }

private:
    struct Device {
        QString path;
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray pending;
    };

    bool installEventTap();
    void tearDownEventTap();
    void rescan();
    // Opens the device at `path` if it is a keyboard; whether it reports the Fn key.
    bool openDevice(const QString& path);
    void closeDevice(int id);
    void readDevice(int id);
    void deliver(int id, const input_event& event);
    void tapDisabled();
    QStringList deviceNodes() const;

    const Options m_options;
    // Null without a recovery.
    const std::unique_ptr<HotkeyTapRecovering> m_recovery;
    DecisionHandler m_handler;
    EvdevHotkeyEventDecoder m_decoder;
    std::map<int, Device> m_devices;
    int m_nextDeviceID = 0;
    bool m_installed = false;
    // Advances on every install and tear-down, so a read loop notices that a handler
    // stopped or restarted the tap under it.
    quint64 m_installGeneration = 0;
    QFileSystemWatcher m_watcher;
};

} // namespace vantro
