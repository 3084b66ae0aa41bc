#pragma once

#include <QString>

namespace vantro {

// The fixed texts of the product's screens and shared controls in one language: what a screen
// shows whatever the state. Texts that follow the state come from ProductPresentation's other
// functions.
struct ProductScreenTexts {
    // The language switch's caption: the other language, named in itself.
    QString otherLanguage;

    struct Login {
        QString headline;
        QString tagline;
        // Read before the shortcut's name as the tagline chip's accessible name.
        QString shortcutChipLead;
        QString phonePlaceholder;
        QString codePlaceholder;
        QString codeDescription;
        QString agree;
        QString serviceTerms;
        QString conjunction;
        QString privacyPolicy;
        QString signIn;
        QString signingIn;
        QString agreed;
        QString notAgreed;
    } login;

    struct Home {
        QString microphoneSetupTitle;
        QString microphoneSetupAction;
        QString microphoneSetupDetail;
        QString accessibilitySetupTitle;
        QString accessibilitySetupAction;
        QString accessibilitySetupDetail;
        QString modeNote;
        QString footerLeadIn;
        QString footerLink;
        QString footerClosing;
        QString modePicker;
        QString permissionGranted;
    } home;

    // The settings rows beside the status centre.
    struct SettingsMenu {
        QString aiServices;
        QString shortcut;
        QString dictionary;
        QString about;
    } settingsMenu;

    struct Onboarding {
        QString changeShortcut;
        // The voice-test card's button once the test has succeeded.
        QString next;
    } onboarding;

    struct ShortcutEditor {
        QString title;
        QString currentShortcut;
        QString cancel;
        QString save;
        QString retrySave;
        QString guidance;
        // In the current shortcut's keycap while the stored shortcut cannot be pressed on this
        // computer (the Fn key of a keyboard that reports none).
        QString noCurrentShortcut;
    } shortcutEditor;

    struct SessionInterruption {
        QString stopped;
        QString needsLogin;
        QString notLoggedIn;
    } sessionInterruption;

    struct Launch {
        QString preparing;
        QString notConfiguredTitle;
        QString notConfiguredDetail;
    } launch;

    // The tray panel's two commands.
    struct TrayPanel {
        QString open;
        QString quit;
    } trayPanel;

    // The window that keeps a result the application could not write.
    struct ResultFallback {
        QString heading;
        QString close;
        QString copy;
        QString copied;
        QString reinsert;
    } resultFallback;

    struct Dialog {
        QString cancel;
        QString recheck;
        QString close;
    } dialog;

    // Before the key's name in a keycap's accessible name.
    QString keycapLead;
    // The welcome line. In Chinese what follows `welcomeLead` (the name) is drawn in the accent
    // colour; the English line is drawn in one colour, and its lead is empty.
    QString welcomeLead;
    QString welcome;
};

} // namespace vantro
