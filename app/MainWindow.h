#pragma once

#include "ApplicationEntry.h"

#include <QWidget>

#include <functional>

namespace vantro {

// The main window: 720 x 560 on the window contract (VantroWindowConfigurator, kept by a
// VantroWindowAttachment), titled "Vantro", hosting the content the entry chose. Closing it
// only hides it. The first time it is shown it runs `firstShown` (the entry installs the
// termination handler and launches the runtime there).
class MainWindow final : public QWidget {
public:
    MainWindow(
        ProductRuntime& runtime, const MainWindowContentFactory& content, std::function<void()> firstShown);

    // Shows the window, restored if it was minimised, on the current workspace, raised and
    // activated.
    void present();

    QWidget* content() const { return m_content; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_content = nullptr;
    std::function<void()> m_firstShown;
    [[maybe_unused]] bool m_seenActive = false; // test builds only
};

} // namespace vantro
