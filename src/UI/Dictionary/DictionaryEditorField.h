#pragma once

#include "UI/ThemedView.h"

class QLineEdit;

namespace vantro {

// One term field of the entry editor, 252 × 42: a single-line plain text field inset 12 on
// the raised colour, inside a rounded border of radius 8 — the danger colour, 2 wide, while
// the field is marked invalid; otherwise the focus colour, 2 wide, while it has the focus;
// otherwise the field border, 1 wide. The line edit carries the identifier given.
class DictionaryEditorField final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize designSize { 252, 42 };
    static constexpr int inset = 12;
    static constexpr qreal cornerRadius = 8;

    DictionaryEditorField(const QString& identifier, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    void setPrompt(const QString& prompt);
    // Shows the text unless the field already holds it (so typing keeps its cursor).
    void setValue(const QString& value);
    void setInvalid(bool invalid);
    bool isInvalid() const { return m_invalid; }
    bool hasInputFocus() const;

    // The border as drawn now: its colour and width.
    QColor borderColor() const;
    qreal borderWidth() const;

Q_SIGNALS:
    // The user changed the text; carries the whole new text.
    void edited(const QString& text);

protected:
    void applyAppearance() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    bool m_invalid = false;
};

} // namespace vantro
