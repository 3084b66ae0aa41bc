#pragma once

#include "Dictionary/DictionarySettingsNotice.h"
#include "UI/ThemedView.h"

namespace vantro {

// The message bar above the dictionary's entries, 632 × 44 on the raised colour: an icon and
// one line of text. A failure is drawn in the danger colour with an exclamation mark; skipped
// rows in the secondary text colour with the reload glyph.
class DictionaryNoticeBar final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize designSize { 632, 44 };

    explicit DictionaryNoticeBar(QWidget* parent = nullptr);

    // The notice and the number of entries shown now (which its text reports).
    void present(const DictionarySettingsNotice& notice, qsizetype entryCount);
    const QString& message() const { return m_message; }
    bool isFailure() const { return m_notice && m_notice->isFailure(); }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<DictionarySettingsNotice> m_notice;
    qsizetype m_entryCount = 0;
    QString m_message;
};

} // namespace vantro
