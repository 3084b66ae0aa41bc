#pragma once

#include "UI/ThemedView.h"

namespace vantro {

class TextLabel;

// The two screens of the main window that have no control: while the product starts ("正在准备
// Vantro…" with a spinner) and when the build has no service configuration ("服务尚未配置").
// A column centred on the 720 × 560 canvas, 24 apart: the 72-point brand mark, then the
// spinner and the text, or the title and the detail.
class ProductLaunchScreen final : public ThemedView {
    Q_OBJECT

public:
    enum class Kind { loading, setupUnavailable };

    static constexpr QSize canvasSize { 720, 560 };
    static constexpr int spacing = 24;

    explicit ProductLaunchScreen(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The texts from top to bottom (one while loading, title and detail otherwise).
    QList<TextLabel*> texts() const { return m_texts; }
    // The spinner; present only while loading.
    QWidget* spinner() const { return m_spinner; }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutColumn();

    Kind m_kind;
    QWidget* m_mark = nullptr;
    QWidget* m_spinner = nullptr;
    QList<TextLabel*> m_texts;
};

} // namespace vantro
