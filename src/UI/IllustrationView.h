#pragma once

#include "UI/ThemedView.h"

namespace vantro {

// An image asset fitted, with its aspect ratio kept, centred in the view's frame; purely
// decorative, so it takes no clicks.
class IllustrationView final : public ThemedView {
    Q_OBJECT

public:
    IllustrationView(const QString& asset, QSize frame, QWidget* parent = nullptr);

    const QString& asset() const { return m_asset; }
    // Shows another asset in another frame (the top-left corner stays).
    void setAsset(const QString& asset, QSize frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_asset;
};

} // namespace vantro
