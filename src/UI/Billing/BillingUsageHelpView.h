#pragma once

#include "UI/ThemedView.h"

class QVBoxLayout;

namespace vantro {

class BillingText;

// The usage card's explanation: a title and four rows (where usage comes from, how it is used,
// what to do when it runs out, when it refreshes), 330 wide on the raised colour.
class BillingUsageHelpView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr int viewWidth = 330;

    explicit BillingUsageHelpView(QWidget* parent = nullptr);

    // Title, then each row's title and detail, in order.
    QStringList texts() const;

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QString symbol;
        BillingText* title;
        BillingText* detail;
    };

    void layOut();

    BillingText* m_title;
    QList<Row> m_rows;
};

} // namespace vantro
