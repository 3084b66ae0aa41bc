#pragma once

#include "TargetApplication.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace vantro::test {

class DesktopApplicationHarness;
struct SpokenPhrase;

// The steps of a dictation into a real application as a person takes them, and what a person
// sees of Vantro afterwards, for the suites that drive the real application.

// Vantro's windows by their buttons, in either interface language: the result-fallback window
// (the text that could not be pasted) and the problem report a failure offers.
inline const QStringList resultWindowButtons { QStringLiteral("Copy & Close"), QStringLiteral("复制并关闭") };
inline const QStringList resultWindowCloseButtons { QStringLiteral("Close"), QStringLiteral("关闭") };
inline const QStringList reportDeclineButtons { QStringLiteral("Not Now"), QStringLiteral("暂不发送") };
// What the user's clipboard holder (`paste_target_window --hold-clipboard`) serves.
inline const QStringList heldClipboardTypes { QStringLiteral("text/plain"), QStringLiteral("text/html"),
    QStringLiteral("image/png") };
// The keysym of the paste's V key (XK_v).
inline constexpr unsigned long pasteKeysym = 0x76;

// The clipboard as a program that pastes reads it: type → bytes (empty when nobody answered).
// Itself a reader of the clipboard: not for the moments a paste is under way.
QMap<QString, QByteArray> clipboardNow();
// Whether the clipboard serves `expected`'s bytes for each of `types`, polled until `bound`;
// what it served last goes to `last`.
bool clipboardComesBackAs(const QMap<QString, QByteArray>& expected, const QStringList& types,
    std::chrono::milliseconds bound, QMap<QString, QByteArray>* last = nullptr);

// Whether the application shows a button named one of `names`, or an element whose text
// holds `text`.
bool showsButton(qint64 pid, const QStringList& names);
bool showsText(qint64 pid, const QString& text);
// How often `text` occurs in the texts of everything the application shows.
int occurrencesShown(qint64 pid, const QString& text);

// The dictation shortcut's keys down or up, or down for `held` and up again (one xdotool run,
// as a person holds them).
void dictationKeysDown();
void dictationKeysUp();
void holdDictationKeys(std::chrono::milliseconds held);

// One dictation: `firstPress` (the harness's own press when empty), the phrase played once the
// service hears the microphone, and `stop` once the service heard the phrase whole. False (a
// failure recorded) when the press started no dictation that sends audio.
bool dictate(DesktopApplicationHarness& harness, const SpokenPhrase& phrase, const std::function<void()>& firstPress,
    const std::function<void()>& stop);

// Declines the problem report Vantro offers once it shows, within `bound`; whether it showed.
bool declineProblemReport(DesktopApplicationHarness& harness, std::chrono::milliseconds bound);
// Closes the result window and waits until it is gone; whether it was there.
bool closeResultWindow(DesktopApplicationHarness& harness);

// An installed application started and settled for a test; nothing when its program is not
// installed (skipped, or a failure under CI=true) or it never came up (a failure). A program
// that never joins the accessibility bus on a starved machine is started once more.
std::unique_ptr<TargetApplication> startInstalledApplication(
    const TargetApplication::Launch& launch, std::chrono::milliseconds bound);

// A LibreOffice profile under `directory` that skips the first-start dialogs; its
// -env:UserInstallation argument, or nothing when it could not be written.
QString officeProfileArgument(const QString& directory);

// Chromium's arguments for a test: its tree on the accessibility bus, a profile under
// `profile`, nothing that reaches for the closed network, and `url` opened.
QStringList chromiumArguments(const QString& profile, const QString& url);

bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace vantro::test
