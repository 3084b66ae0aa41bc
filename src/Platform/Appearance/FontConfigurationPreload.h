#pragma once

#include <thread>

namespace vantro {

// Loads the desktop's font configuration on a thread of its own while the application starts.
// Fontconfig's first initialisation parses its configuration files and reads the cache of every
// installed font, about 10 ms that would otherwise fall on the main thread between creating the
// application and showing the first window; the platform plug-in's start takes longer than that,
// so begun before it, the load is over by the time the first text is measured.
//
//     FontConfigurationPreload fonts;   // before the application object
//     QApplication app(argc, argv);
//     fonts.wait();                     // before the first font is looked up
//
// Both sides only ever meet through fontconfig's own initialisation, which is safe to call from
// two threads at once; waiting first means the main thread finds the configuration made.
class FontConfigurationPreload {
public:
    FontConfigurationPreload();
    FontConfigurationPreload(const FontConfigurationPreload&) = delete;
    FontConfigurationPreload& operator=(const FontConfigurationPreload&) = delete;
    // Waits: the thread never outlives what it was started for.
    ~FontConfigurationPreload();

    // Returns once the load has ended, whether or not it succeeded (a desktop without a usable
    // font configuration is left to the toolkit's own fallback, as before). Idempotent.
    void wait();

private:
    std::thread m_thread;
};

} // namespace vantro
