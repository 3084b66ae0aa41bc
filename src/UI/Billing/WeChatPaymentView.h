#pragma once

#include "Billing/PaymentPresentation.h"
#include "Support/Clock.h"
#include "UI/ThemedView.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace vantro {

class BillingButton;
class BillingPriceLabel;
class BillingText;
class PaymentStatusGlyph;
class QRCodeImage;
class ReduceMotionSource;

// The 560 × 530 payment dialog: product, price, the QR code of the pending order with its
// countdown, then the order's progress to success or its failure states, at most one inline
// action and always Close. Everything comes from one PaymentPresentation; the view decides only
// when its countdown started, whether it ran out and whether the QR payload can be drawn, and
// overrides the scan state with "QR code expired" or "QR code unavailable" on its own.
//
// The countdown runs while the view is shown: it starts when the view appears and again when
// the presentation's countdown key changes, and stops when the view is hidden.
class WeChatPaymentView final : public ThemedView {
    Q_OBJECT

public:
    using Retry = std::function<QCoro::Task<>()>;
    using Now = std::function<QDateTime()>;

    static constexpr QSize viewSize { 560, 530 };
    static constexpr qreal qrSide = 200;

    // `clock` times the countdown's expiry (a continuous clock in production) and `now` reads
    // the wall clock for the seconds shown; both must outlive the view. `motion` (nullable)
    // is the desktop's reduce-motion setting, which `reduceMotionOverride` overrules.
    WeChatPaymentView(PaymentPresentation presentation, std::function<void()> close, Retry retry,
        std::optional<bool> reduceMotionOverride, Clock& clock, Now now, const ReduceMotionSource* motion,
        QWidget* parent = nullptr);
    ~WeChatPaymentView() override;

    void setPresentation(PaymentPresentation presentation);
    const PaymentPresentation& presentation() const { return m_presentation; }

    PaymentScreenState displayState() const;
    QString displayTitle() const;
    QString displayDetail() const;
    std::optional<QString> displayInlineActionTitle() const;
    // The countdown line as it reads now.
    QString countdownLine() const;
    bool reducesMotion() const;

    bool hasCountdownExpired() const { return m_hasCountdownExpired; }
    bool hasQRCodeRenderFailed() const { return m_hasQRCodeRenderFailed; }
    const QDateTime& countdownStartedAt() const { return m_countdownStartedAt; }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void runCountdown();
    void checkQRCode();
    void render();

    PaymentPresentation m_presentation;
    std::optional<bool> m_reduceMotionOverride;
    Clock& m_clock;
    Now m_now;
    const ReduceMotionSource* m_motion;
    QDateTime m_countdownStartedAt;
    bool m_hasCountdownExpired = false;
    bool m_hasQRCodeRenderFailed = false;
    std::unique_ptr<Clock::Alarm> m_expiry;
    QTimer* m_tick;

    BillingText* m_title;
    BillingText* m_productName;
    BillingText* m_description;
    BillingText* m_scanWarning;
    BillingPriceLabel* m_price;
    QRCodeImage* m_qrCode;
    PaymentStatusGlyph* m_glyph;
    QWidget* m_statusArea;
    BillingText* m_statusTitle;
    BillingText* m_statusDetail;
    BillingButton* m_inlineAction;
    BillingText* m_countdown;
    BillingButton* m_closeButton;
};

} // namespace vantro
