#pragma once

#include <QMenu>

namespace vantro {

// A menu drawn by the desktop's style in the theme's colours, light or dark with the appearance
// (the tray icon's context menu): the raised surface, the primary text, a warm field colour under
// the hovered row and the border colour for its frame and separators.
class ThemedMenu final : public QMenu {
    Q_OBJECT

public:
    explicit ThemedMenu(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyAppearance();
};

} // namespace vantro
