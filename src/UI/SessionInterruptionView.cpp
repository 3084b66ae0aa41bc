/*
 * Lays out the screen shown when a session has ended and fills it from two sources.
 * applyPresentation() sets the title, detail, button caption and illustration from the stored
 * presentation, and applyTexts() sets the captions that depend on the language. The status label
 * depends on both, so setPresentation() and applyTexts() each end in rebuildStatus(), which
 * replaces the label. The button only calls the function passed in; signing in happens outside the
 * view.
 */
#include "UI/SessionInterruptionView.h"

#include "Product/ProductPresentation.h"
#include "UI/Appearance.h"
#include "UI/Controls/SessionPrimaryButton.h"
#include "UI/FittedText.h"
#include "UI/IllustrationView.h"
#include "UI/SymbolTextButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroStatusLabel.h"
#include "UI/VantroStatusSettingsMenu.h"
#include "UI/VantroTheme.h"
#include "UI/VantroWindowBackdrop.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

// As high as a line of the headline font, so descenders (g, p, y) are not cut; the baseline
// stays where a 44-high frame puts it.
constexpr QRect titleFrame { 60, 170, 638, 52 };
// Starts just below the title frame, which ends at 170 + 52 = 222, and ends at 246, above the
// illustration at 255. Its right edge, 490, stays left of the settings menu at 510.
constexpr QRect detailFrame { 60, 223, 430, 23 };
// Both illustrations share this corner. The taller one ends at 255 + 155 = 410, which leaves 16
// before the button at 426.
constexpr QPoint illustrationOrigin { 60, 255 };
constexpr qreal titleMinimumScale = 0.78;

} // namespace

SessionInterruptionView::SessionInterruptionView(SessionInterruptionPresentation presentation,
    std::function<void()> beginReauthentication, QWidget* parent)
    : ThemedView(parent)
    , m_presentation(std::move(presentation))
    , m_beginReauthentication(std::move(beginReauthentication))
{
    setObjectName(QStringLiteral("session.interruption"));
    setFixedSize(canvasSize);

    // Created before its siblings so that it lies behind them; the view owns it as its parent, so
    // no pointer is kept.
    new VantroWindowBackdrop(this);

    // A label, not a control: the language is switched elsewhere.
    m_language = new SymbolTextButton({ QStringLiteral("SymbolGlobe"), QSizeF(14, 14), VantroTheme::caption(),
                                          VantroTheme::Palette::secondaryText(),
                                          VantroTheme::Palette::warmAccent(), 5, true, Qt::AlignLeft },
        QSize(70, 20), this);
    m_language->setObjectName(QStringLiteral("session.language"));
    m_language->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_language->setCursor(Qt::ArrowCursor);
    m_language->move(634, 17);

    auto* mark = new VantroBrandMark(56, this);
    mark->move(60, 62);

    m_signInState
        = new TextLabel(QString(), VantroTheme::compactCaption(), VantroTheme::Palette::tertiaryText(), this);
    m_signInState->setObjectName(QStringLiteral("session.sign-in-state"));
    m_signInState->setSingleLine(true);
    m_signInState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The right-aligned text ends at 560 + 100 = 660, which mirrors the left margin of 60 on the
    // 720-wide canvas.
    m_signInState->setGeometry(560, 81, 100, 16);

    m_title = new TextLabel(QString(), VantroTheme::headline(), VantroTheme::Palette::primaryText(), this);
    m_title->setObjectName(QStringLiteral("session.title"));
    m_title->setSingleLine(true);
    m_title->setHeading(true);
    m_title->setGeometry(titleFrame);

    m_detail = new TextLabel(QString(), VantroTheme::body(), VantroTheme::Palette::secondaryText(), this);
    m_detail->setObjectName(QStringLiteral("session.detail"));
    m_detail->setSingleLine(true);
    m_detail->setGeometry(detailFrame);

    // This asset only gives the view a valid start; applyPresentation() below chooses the one that
    // fits the presentation.
    m_illustration = new IllustrationView(QStringLiteral("VantroSessionExpired"), QSize(170, 155), this);
    m_illustration->setObjectName(QStringLiteral("session.illustration"));
    m_illustration->move(illustrationOrigin);

    m_button = new SessionPrimaryButton(this);
    m_button->setObjectName(QStringLiteral("session.reauthenticate"));
    m_button->move(60, 426);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_beginReauthentication)
            m_beginReauthentication();
    });

    // The settings rows are shown for orientation only; on this screen they do nothing.
    auto* menu = new VantroStatusSettingsMenu({}, this);
    menu->setObjectName(QStringLiteral("session.settings"));
    menu->move(510, 253);

    // Both calls write to the labels and the button without null checks, so they must stay after
    // the creation of the children. The status label is first made here, through applyTexts().
    applyPresentation();
    applyTexts();
}

// Decided by the presentation's flag alone; the wording of the title plays no part.
bool SessionInterruptionView::isDeviceConflict(const SessionInterruptionPresentation& presentation)
{
    return presentation.deviceConflict;
}

void SessionInterruptionView::setPresentation(const SessionInterruptionPresentation& presentation)
{
    // An equal presentation changes nothing on screen, so the refit and the replacement of the
    // status label are skipped.
    if (presentation == m_presentation)
        return;
    // Stored first, because both refresh steps read m_presentation rather than the argument.
    m_presentation = presentation;
    applyPresentation();
    rebuildStatus();
}

void SessionInterruptionView::applyPresentation()
{
    m_title->setText(m_presentation.title);
    // The fit starts from the full headline font each time, so a long title's smaller size does
    // not carry over to the next. One line is allowed, down to 0.78 of the size.
    m_title->setFont(FittedText::fit(
        m_presentation.title, VantroTheme::headline(), titleFrame.width(), 1, titleMinimumScale)
                         .font);
    m_detail->setText(m_presentation.detail);
    // The member is declared as QAbstractButton, which has no setCaption(). The cast is unchecked,
    // so whatever the constructor stores in m_button must derive from CaptionButton.
    static_cast<CaptionButton*>(m_button)->setCaption(m_presentation.action);
    // Both branches set the asset and its size, so the view can change in either direction between
    // the two kinds of interruption.
    if (isDeviceConflict(m_presentation))
        m_illustration->setAsset(QStringLiteral("VantroDeviceConflict"), QSize(180, 148));
    else
        m_illustration->setAsset(QStringLiteral("VantroSessionExpired"), QSize(170, 155));
}

// Makes a new label for the current language and presentation. Pointers obtained earlier from
// statusLabel() dangle afterwards, so callers must ask again after a change.
void SessionInterruptionView::rebuildStatus()
{
    // On the first call the pointer is still null, and deleting null does nothing.
    delete m_status;
    const ProductScreenTexts::SessionInterruption texts
        = ProductPresentation::screenTexts(language()).sessionInterruption;
    m_status = new VantroStatusLabel(isDeviceConflict(m_presentation) ? texts.stopped : texts.needsLogin,
        VantroTheme::Palette::error(), this);
    m_status->setObjectName(QStringLiteral("session.status"));
    m_status->move(60, 139);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_status->show();
}

void SessionInterruptionView::applyTexts()
{
    const ProductScreenTexts texts = ProductPresentation::screenTexts(language());
    m_language->setCaption(texts.otherLanguage);
    m_signInState->setText(texts.sessionInterruption.notLoggedIn);
    rebuildStatus();
}

} // namespace vantro
