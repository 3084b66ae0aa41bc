#pragma once

#include <QDialog>
#include <functional>

namespace vantro {

// A sheet over the main window, in its Linux form: a frameless, window-modal dialog of the
// main window, exactly the size of its content and centred over the main window, which it dims
// while shown. Outside the content's rounded card the sheet shows what lies behind it, with or
// without a compositor. Escape, or
// a close request from the window manager, does not close it by itself: it asks the host
// (dismissRequested), whose state decides, and the host closes it with dismiss(). Escape
// reaches the active window, so it dismisses the topmost of stacked sheets.
class SheetWindow : public QDialog {
    Q_OBJECT

public:
    // Takes ownership of content.
    SheetWindow(QWidget* mainWindow, QWidget* content, std::function<void()> dismissRequested);

    QWidget* content() const { return m_content; }

    // Shows the sheet over the main window, which takes no input from the user meanwhile. It
    // takes the keyboard only while the application is the active one; shown while another
    // application is, it stays without modality (and without the keyboard) until the main
    // window becomes active, and the user may click it meanwhile.
    void present();
    // Closes the sheet for good; it is deleted after the event in flight. A sheet that had the
    // keyboard hands it back to the window under it.
    void dismiss();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void becomeModal();
    void stopAwaitingModality();

    QWidget* m_content;
    std::function<void()> m_dismissRequested;
    bool m_dismissing = false;
    // Shown without modality while another application was active, until the main window is.
    bool m_awaitingModality = false;
};

} // namespace vantro
