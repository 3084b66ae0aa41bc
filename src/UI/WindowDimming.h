#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace vantro {

// Dims a window while a modal dialog of it is shown, the same way for every dialog (the
// sheets, the payment dialog): one layer of black at 18 % over the whole window, above its
// content, however many of its dialogs are up. The layer goes when the last of them hides or
// goes away.
class WindowDimming final : public QObject {
    Q_OBJECT

public:
    static constexpr qreal opacity = 0.18;
    static inline const QString layerName = QStringLiteral("window.dimming");

    // Dims the window `dialog` belongs to (its parent's window) while `dialog` is visible.
    static void follow(QWidget* dialog);

    // The layer dimming `window` now; null while nothing dims it.
    static QWidget* layerOf(const QWidget* window);

    ~WindowDimming() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowDimming(QWidget* dialog);
    void dim();
    void undim();

    QWidget* m_dialog;
    // The window dimmed for this dialog, while it is.
    QPointer<QWidget> m_dimmed;
};

} // namespace vantro
