#pragma once

#include "Platform/Audio/AudioInputEngine.h"
#include "Platform/Permissions/SystemPermissions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

class DefaultAudioSourceMonitor;
class PulseAudioConnection;
class Worker;

// The permissions as a Linux desktop answers them:
// - microphone: the audio server has a default source and it opens (tried once per source;
//   a request tries again);
// - accessibility: the application runs on an X11 display with the XTEST extension, and
//   the session's accessibility bus (org.a11y.Bus) answers with org.a11y.Status.IsEnabled
//   set; the request sets IsEnabled;
// - shortcut: an X11 display for key combinations, a readable keyboard device that
//   reports KEY_FN for the Fn key;
// - settings: the GNOME or KDE settings panel, started with a fixed argument list (never
//   through a shell).
// Each reader is injectable so the rules can be checked without the real facilities.
class LinuxSystemPermissions final : public SystemPermissions {
public:
    struct Readers {
        std::shared_ptr<const DefaultAudioSourceMonitor> audioSources;
        AudioInputEngineFactory audioEngines;
        // Where the audio reads run: both may wait for the audio server, which must never
        // stall the main thread. Absent, the permissions start a worker of their own.
        std::shared_ptr<Worker> audioWorker;
        // Whether the application's X11 display offers XTEST; nullopt when the application
        // does not run on X11 at all.
        std::function<std::optional<bool>()> x11WithXTest;
        // Whether a readable device reports the Fn key.
        std::function<bool()> functionKeyReadable;
        // The accessibility bus: whether it answers with IsEnabled set, and setting it.
        std::function<QCoro::Task<bool>()> accessibilityBusEnabled;
        std::function<QCoro::Task<>()> enableAccessibilityBus;
        std::function<QString(const QString& program)> findExecutable;
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    };

    // The real facilities: PulseAudio through `audioSources` and input engines on
    // `audioServer`, the Qt application's X11 connection, /dev/input, the session bus and
    // the PATH.
    static Readers systemReaders(std::shared_ptr<PulseAudioConnection> audioServer,
        std::shared_ptr<const DefaultAudioSourceMonitor> audioSources);

    explicit LinuxSystemPermissions(Readers readers);
    // A read still waiting on the audio worker ends at once with CancellationError: the job
    // may outlive the permissions, and a read left waiting for it would never end (a quit
    // while the permission poll waits on the audio server would otherwise strand it).
    ~LinuxSystemPermissions() override;

    // Ends every read waiting on the audio worker with CancellationError, at the next turn of
    // the event loop, and every later read at once. The application calls it when it begins to
    // quit, while the loop still runs: a waiter resumed only after the loop has ended never
    // unwinds.
    void stopReads();

    QCoro::Task<bool> microphoneAuthorized() override;
    QCoro::Task<bool> requestMicrophone() override;
    QCoro::Task<AccessibilityReading> accessibility() override;
    QCoro::Task<> requestAccessibility() override;
    bool shortcutUsable(const ProductShortcut& shortcut) override;
    bool openSettings(ProductPermissionKind kind) override;

    // The program and fixed arguments that open the settings panel of `kind` on this
    // desktop, first found wins: gnome-control-center (sound, universal-access), then
    // KDE's systemsettings (kcm_pulseaudio, kcm_access). Nothing when neither exists.
    static std::optional<std::pair<QString, QStringList>> settingsCommand(
        ProductPermissionKind kind, const std::function<QString(const QString&)>& findExecutable);

private:
    // The default source's name, read on the audio worker.
    QCoro::Task<std::optional<QString>> defaultSourceName();
    // Opens `sourceName` once and closes it; whether it delivered a stream.
    QCoro::Task<bool> tryOpen(QString sourceName);

    Readers m_readers;
    // The last source tried and whether it opened.
    std::optional<QString> m_triedSource;
    bool m_triedSourceOpened = false;
    // Stopped by stopReads() or when the permissions go: ends the reads waiting on the audio
    // worker.
    std::stop_source m_lifetime;
};

} // namespace vantro
