#pragma once

#include "UI/ThemedView.h"

#include <functional>

class QAbstractButton;

namespace vantro {

class TextLabel;

// The two screens of the main window without a step of the flow: while the product starts
// ("正在准备 Vantro…" with a spinner) and when the build has no service configuration ("服务尚未配置").
// A column centred on the 720 × 560 canvas, 24 apart: the 72-point brand mark, then the
// spinner and the text, or the title and the detail. The unconfigured screen stays up for
// the whole run, so it carries the language toggle in the top-right corner, where the other
// screens have it.
class ProductLaunchScreen final : public ThemedView {
    Q_OBJECT

public:
    enum class Kind { loading, setupUnavailable };

    static constexpr QSize canvasSize { 720, 560 };
    static constexpr int spacing = 24;

    static constexpr QRect languageFrame { 634, 17, 64, 20 };

    // `toggleLanguage` is used by the unconfigured screen's toggle only.
    explicit ProductLaunchScreen(
        Kind kind, std::function<void()> toggleLanguage = {}, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The texts from top to bottom (one while loading, title and detail otherwise).
    QList<TextLabel*> texts() const { return m_texts; }
    // The spinner; present only while loading.
    QWidget* spinner() const { return m_spinner; }
    // The language toggle; present only on the unconfigured screen.
    QAbstractButton* languageToggle() const { return m_language; }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutColumn();

    Kind m_kind;
    QWidget* m_mark = nullptr;
    QWidget* m_spinner = nullptr;
    QList<TextLabel*> m_texts;
    QAbstractButton* m_language = nullptr;
};

} // namespace vantro
