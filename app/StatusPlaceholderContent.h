#pragma once

#include <QWidget>

class QLabel;

namespace vantro {

class ProductRuntime;

// The main window's content until the screens are plugged in: the product's status line (title
// and detail, as the tray menu shows it), following the phase, the engine and the language.
class StatusPlaceholderContent final : public QWidget {
public:
    StatusPlaceholderContent(ProductRuntime& runtime, QWidget* parent);

private:
    void refresh();

    ProductRuntime& m_runtime;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
};

} // namespace vantro
