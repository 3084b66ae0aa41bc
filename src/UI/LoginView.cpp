/*
 * Builds the sign-in screen once on a canvas of fixed size and then keeps it in step with m_state.
 * The constructor creates the widgets, and applyTexts(), applyState() and applyFeedback() fill
 * them, each calling the next. State arrives whole through setState(), or piece by piece when the
 * user types or ticks the box; such edits are stored first and then passed to m_actions.
 * Requesting and verifying a code are started through spawn().
 */
#include "UI/LoginView.h"

#include "Authentication/MainlandPhone.h"
#include "Product/ProductPresentation.h"
#include "Support/Spawn.h"
#include "UI/Controls/LoginPrimaryButton.h"
#include "UI/Controls/PaintedBox.h"
#include "UI/Controls/RequestCodeButton.h"
#include "UI/Controls/WelcomeLine.h"
#include "UI/ImageAsset.h"
#include "UI/Shadow.h"
#include "UI/SymbolTextButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroCheckbox.h"
#include "UI/VantroLoginInputFormatter.h"
#include "UI/VantroTheme.h"
#include "UI/VantroWindowBackdrop.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <cmath>

namespace vantro {

namespace {

constexpr int fadeMilliseconds = 180;

int ceilWidth(const QFont& font, const QString& text)
{
    // Rounds up so that a label is not narrower than its text: 41.2 gives 42. Callers add one more
    // pixel as slack.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QColor withOpacity(QColor colour, qreal opacity)
{
    // Multiplies the opacity the colour already has: 0.5 at a factor of 0.56 becomes 0.28.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

// A borderless field on the row's surface.
QLineEdit* makeField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setFrame(false);
    field->setFont(VantroTheme::compactBody());
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field must stay transparent because the rounded surface behind it is painted by the row.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    return field;
}

// Fades a feedback element in or out.
void fade(QWidget* widget, bool visible)
{
    // A fade still running gives way to the new one, from the opacity it has reached.
    for (auto* running : widget->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        running->stop();
    // A fade stopped part-way emits no finished signal, so its effect is still on the widget. The
    // new fade starts from that opacity, for example 0.4, without a jump.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        // A new effect starts from what is on screen: 0 for a hidden element, 1 for a shown one.
        effect->setOpacity(widget->isVisible() ? 1 : 0);
        widget->setGraphicsEffect(effect);
    }
    // The widget must be the direct parent, since that is where the next fade looks for a running
    // animation.
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(fadeMilliseconds);
    animation->setStartValue(effect->opacity());
    animation->setEndValue(visible ? 1.0 : 0.0);
    if (visible)
        widget->show();
    // Once the fade is over the element is drawn directly again, sharp at any pixel ratio.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget, visible] {
        // The element stays visible until the fade-out ends; hiding it earlier would cut the fade
        // short.
        if (!visible)
            widget->hide();
        // Removing the effect also deletes it, so the next fade creates its own.
        widget->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

LoginView::LoginView(State state, Actions actions, QWidget* parent)
    : ThemedView(parent)
    , m_state(std::move(state))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("login.screen"));
    setFixedSize(canvasSize);

    // Created first, so the widgets made later are stacked above it.
    new VantroWindowBackdrop(this);
    buildIntroduction();

    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("login.form"));
    // Rows start at 0, 70, 140 and 178. With heights of 56, 56 and 24 that leaves 14 between them,
    // and 48 for the button at the end.
    form->setGeometry(QRect(formOrigin, QSize(286, 226)));
    buildPhoneRow(form);
    buildCodeRow(form);
    buildTermsRow(form);
    buildVerifyButton(form);
    buildLanguageButton();
    buildFeedback();

    // The pill, toast, fields and buttons must all exist by now, because applyTexts() runs through
    // applyState() into applyFeedback().
    applyTexts();
    applyAppearance();
    applyState();
}

// The left side: the brand mark, the welcome, the headline and the speed chip.
void LoginView::buildIntroduction()
{
    auto* mark = new VantroBrandMark(56, this);
    mark->move(brandMarkFrame.topLeft());
    m_welcome = new WelcomeLine(this);

    m_headline
        = new TextLabel(QString(), VantroTheme::loginDisplay(), VantroTheme::Palette::primaryText(), this);
    m_headline->setObjectName(QStringLiteral("login.headline"));
    m_headline->setHeading(true);
    m_headline->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The two lines are taller than the 96-point box at this size; like the design, the box
    // fixes only the top-left corner and the text runs on below it.
    m_headline->setGeometry(77, 226, 250, 124);

    m_chip = new PaintedBox(
        [](QPainter& painter, const PaintedBox& box) {
            // The half-pixel inset centres the 1-wide outline on whole pixels, so it stays sharp
            // and inside the box.
            const QRectF bounds = QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            const qreal radius = bounds.height() / 2;
            PaintedBox::paintRounded(painter, bounds, radius,
                withOpacity(box.color(VantroTheme::Palette::raised()), 0.56),
                box.color(VantroTheme::Palette::border()), 1);
            painter.setPen(Qt::NoPen);
            painter.setBrush(box.color(VantroTheme::Palette::warmAccent()));
            // The dot ends at 11 + 6 = 17, and the text starts 8 further on at 25, as set in
            // applyTexts().
            painter.drawEllipse(QRectF(11, (box.height() - 6) / 2.0, 6, 6));
        },
        this);
    m_chip->setObjectName(QStringLiteral("login.speed-chip"));
    // Only the position is fixed here; the size depends on the text and is set in applyTexts().
    m_chip->move(77, 363);
    m_chipText
        = new TextLabel(QString(), VantroTheme::caption(), VantroTheme::Palette::secondaryText(), m_chip);
    m_chipText->setSingleLine(true);
    m_chipText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The phone row: the fixed "+86" prefix and the number field.
void LoginView::buildPhoneRow(QWidget* form)
{
    m_phoneRow = new PaintedBox(
        [this](QPainter& painter, const PaintedBox& box) {
            // The stroke is worked out from m_state at each paint, so a state change needs only an
            // update() of the row.
            const Stroke stroke = phoneRowStroke();
            PaintedBox::paintRounded(painter, QRectF(box.rect()), 13,
                withOpacity(box.color(VantroTheme::Palette::raised()), 0.9),
                withOpacity(box.color(stroke.colour), stroke.opacity), stroke.width);
        },
        form);
    m_phoneRow->setObjectName(QStringLiteral("login.phone-row"));
    m_phoneRow->setGeometry(0, 0, 286, 56);
    applyVantroShadow(m_phoneRow, 0.09, 6, QPointF(0, 5));
    auto* prefix = new PaintedBox(
        [](QPainter& painter, const PaintedBox& box) {
            PaintedBox::paintRounded(
                painter, QRectF(box.rect()), 10, box.color(VantroTheme::Palette::fieldInset()), QColor(), 0);
            painter.setFont(VantroTheme::control());
            painter.setPen(box.color(VantroTheme::Palette::secondaryText()));
            painter.drawText(box.rect(), Qt::AlignCenter, QStringLiteral("+86"));
        },
        m_phoneRow);
    prefix->setObjectName(QStringLiteral("login.phone-prefix"));
    prefix->setGeometry(7, 8, 64, 40);
    m_phone = makeField(QStringLiteral("login.phone"), m_phoneRow);
    // The field starts at 7 + 64 + 16 = 87 and is 192 wide, which ends it at 279, 7 short of the
    // row's edge.
    m_phone->setGeometry(7 + 64 + 16, 8, 286 - 7 - 64 - 16 - 7, 40);
    m_phone->setText(m_state.phone);
    // textEdited reports only the user's edits. Texts set with setText() do not come back here, so
    // the field and m_state cannot drive each other in a loop.
    connect(m_phone, &QLineEdit::textEdited, this, &LoginView::phoneEdited);
}

// The code row: the code field and the request-code button.
void LoginView::buildCodeRow(QWidget* form)
{
    m_codeRow = new PaintedBox(
        [this](QPainter& painter, const PaintedBox& box) {
            const Stroke stroke = codeRowStroke();
            PaintedBox::paintRounded(painter, QRectF(box.rect()), 13,
                withOpacity(box.color(VantroTheme::Palette::raised()), 0.9),
                withOpacity(box.color(stroke.colour), stroke.opacity), stroke.width);
        },
        form);
    m_codeRow->setObjectName(QStringLiteral("login.verification-help"));
    m_codeRow->setGeometry(0, 70, 286, 56);
    applyVantroShadow(m_codeRow, 0.09, 6, QPointF(0, 5));
    m_code = makeField(QStringLiteral("login.verification-code"), m_codeRow);
    // The field runs from 13 for a width of 160 to 173; the button starts 6 later at 179 and
    // leaves 7 at the row's edge.
    m_code->setGeometry(7 + 6, 8, 286 - 7 - 6 - 6 - 100 - 7, 40);
    m_code->setText(m_state.verificationCode);
    connect(m_code, &QLineEdit::textEdited, this, &LoginView::codeEdited);
    // Return in the code field does what the Log In button would, when it would do anything.
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (m_verify->isEnabled())
            m_verify->click();
    });
    m_requestCode = new RequestCodeButton(m_codeRow);
    m_requestCode->setObjectName(QStringLiteral("login.request-code"));
    m_requestCode->move(286 - 7 - 100, 8);
    connect(m_requestCode, &QAbstractButton::clicked, this, [this] {
        // The lambda holds its own copy of the action, so the started work does not read m_actions
        // later.
        if (m_actions.requestSMSCode)
            spawn([request = m_actions.requestSMSCode](std::stop_token) { return request(); });
    });
}

// The terms row: the box and its caption, then the two document links.
void LoginView::buildTermsRow(QWidget* form)
{
    m_termsRow = new QWidget(form);
    m_termsRow->setObjectName(QStringLiteral("login.terms"));
    m_termsRow->setGeometry(0, 140, 286, 24);
    // The checkbox is given a reader and a writer for m_state.termsAccepted, which remains the
    // value that counts.
    m_terms = new VantroCheckbox({ [this] { return m_state.termsAccepted; },
                                     [this](bool accepted) {
                                         m_state.termsAccepted = accepted;
                                         if (m_actions.setTermsAccepted)
                                             m_actions.setTermsAccepted(accepted);
                                         // Refreshing last makes the box read m_state again,
                                         // including a state the action may have set in the
                                         // meantime.
                                         m_terms->refresh();
                                     } },
        QString(), m_termsRow);
    m_terms->setObjectName(QStringLiteral("login.terms.checkbox"));
    // The links and the word between them get their captions and places in applyTexts(), since
    // their widths change with the language.
    m_serviceTerms
        = new LinkButton(VantroTheme::compactCaption(), VantroTheme::Palette::tertiaryText(), m_termsRow);
    m_serviceTerms->setObjectName(QStringLiteral("login.document.service-terms"));
    connect(m_serviceTerms, &QAbstractButton::clicked, this, [this] {
        if (m_actions.showDocument)
            m_actions.showDocument(VantroTextDocumentKind::serviceTerms);
    });
    m_and = new TextLabel(
        QString(), VantroTheme::compactCaption(), VantroTheme::Palette::tertiaryText(), m_termsRow);
    m_and->setSingleLine(true);
    m_and->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_privacy
        = new LinkButton(VantroTheme::compactCaption(), VantroTheme::Palette::tertiaryText(), m_termsRow);
    m_privacy->setObjectName(QStringLiteral("login.document.privacy-notice"));
    connect(m_privacy, &QAbstractButton::clicked, this, [this] {
        if (m_actions.showDocument)
            m_actions.showDocument(VantroTextDocumentKind::privacyNotice);
    });
}

void LoginView::buildVerifyButton(QWidget* form)
{
    m_verify = new LoginPrimaryButton(form);
    m_verify->setObjectName(QStringLiteral("login.verify"));
    m_verify->move(0, 178);
    connect(m_verify, &QAbstractButton::clicked, this, [this] {
        if (m_actions.verifySMSCode)
            spawn([verify = m_actions.verifySMSCode](std::stop_token) { return verify(); });
    });
}

void LoginView::buildLanguageButton()
{
    // The caption is right-aligned in a box ending at 634 + 64 = 698, so captions of different
    // lengths share the right edge.
    m_language = new SymbolTextButton(
        { QStringLiteral("SymbolGlobe"), QSizeF(14, 14), VantroTheme::caption(),
            VantroTheme::Palette::secondaryText(), std::nullopt, 4, true, Qt::AlignRight },
        QSize(64, 20), this);
    m_language->setObjectName(QStringLiteral("login.language"));
    m_language->move(634, 17);
    connect(m_language, &QAbstractButton::clicked, this, [this] {
        // The click only asks the owner to switch; the language is not changed here.
        if (m_actions.toggleLanguage)
            m_actions.toggleLanguage();
    });
}

// The feedback elements, hidden until the sign-in state shows a message: the pill at the top
// and the compact toast at the bottom.
void LoginView::buildFeedback()
{
    m_pill = new PaintedBox(
        [](QPainter& painter, const PaintedBox& box) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(box.rect()), box.height() / 2.0, box.height() / 2.0);
            painter.fillPath(capsule, box.color(VantroTheme::Palette::inverseSurface()));
        },
        this);
    m_pill->setObjectName(QStringLiteral("login.sms-message"));
    // No geometry is set yet, because the pill's width comes with the presentation in
    // applyFeedback().
    m_pill->hide();
    m_pillText
        = new TextLabel(QString(), VantroTheme::bodyEmphasis(), VantroTheme::Palette::inverseText(), m_pill);
    m_pillText->setSingleLine(true);
    m_pillText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* pillSymbol = new PaintedBox(
        [](QPainter& painter, const PaintedBox& box) {
            ImageAsset::paintTemplate(painter, QStringLiteral("VantroStatusInfo"), QRectF(box.rect()),
                box.color(VantroTheme::Palette::smsStatusIcon()));
        },
        m_pill);
    // applyFeedback() finds the symbol by this name, so the two strings must stay the same.
    pillSymbol->setObjectName(QStringLiteral("login.sms-message.symbol"));
    pillSymbol->setFixedSize(18, 18);

    m_toast = new PaintedBox(
        [](QPainter& painter, const PaintedBox& box) {
            PaintedBox::paintRounded(painter, QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10,
                withOpacity(box.color(VantroTheme::Palette::raised()), 0.96),
                box.color(VantroTheme::Palette::border()), 1);
            // The symbol is placed from the box's current height, so it stays centred when a long
            // message makes the toast taller.
            ImageAsset::paintTemplate(painter, QStringLiteral("SymbolExclamationCircleFill"),
                QRectF(13, (box.height() - 16) / 2.0, 16, 16), box.color(VantroTheme::Palette::warning()));
        },
        this);
    m_toast->setObjectName(QStringLiteral("login.message"));
    m_toast->setGeometry(toastFrame);
    applyVantroShadow(m_toast, 0.08, 10, QPointF(0, 4));
    m_toast->hide();
    m_toastText
        = new TextLabel(QString(), VantroTheme::caption(), VantroTheme::Palette::primaryText(), m_toast);
    m_toastText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void LoginView::applyAppearance()
{
    // Unlike the painted boxes, which look colours up at each paint, a QLineEdit keeps its colours
    // in a palette, so they have to be written into it.
    for (QLineEdit* field : { m_phone, m_code }) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, color(VantroTheme::Palette::secondaryText()));
        palette.setColor(QPalette::PlaceholderText, color(VantroTheme::Palette::tertiaryText()));
        palette.setColor(QPalette::Base, Qt::transparent);
        field->setPalette(palette);
    }
}

bool LoginView::canRequestCode(const State& state)
{
    // A number that does not parse, a request under way, a running countdown or a lock each
    // disables the button.
    return !state.isRequestingSMSCode && state.resendSecondsRemaining == 0 && !state.isSMSRequestLocked
        && MainlandPhone::parse(state.phone).has_value();
}

QString LoginView::requestCodeTitle(const State& state, VantroLanguage language)
{
    return ProductPresentation::requestCodeTitle(
        state.isRequestingSMSCode, state.resendSecondsRemaining, language);
}

LoginView::Stroke LoginView::phoneRowStroke() const
{
    // The stroke follows the content and not the keyboard focus: the row is emphasised as soon as
    // the number is not empty.
    if (m_state.phone.isEmpty())
        return { VantroTheme::Palette::fieldBorder(), 1, 1 };
    return { VantroTheme::Palette::fieldFocus(), 0.65, 1.5 };
}

LoginView::Stroke LoginView::codeRowStroke() const
{
    const LoginVisualState visual = m_state.presentation.visualState;
    if (visual == LoginVisualState::invalidCredential || visual == LoginVisualState::verificationLocked)
        return { VantroTheme::Palette::fieldError(), 1, 1.5 };
    return { VantroTheme::Palette::fieldBorder(), 1, 1 };
}

ThemeColor LoginView::requestCodeTitleColor() const
{
    // After an invalid credential the title turns secondary even though the button can still be
    // clicked.
    return canRequestCode(m_state) && m_state.presentation.visualState != LoginVisualState::invalidCredential
        ? VantroTheme::Palette::fieldActionText()
        : VantroTheme::Palette::secondaryText();
}

ThemeColor LoginView::requestCodeBoxColor() const
{
    // While requests are locked the box keeps its action colour, although the button is disabled
    // and its title is secondary.
    return canRequestCode(m_state) || m_state.isSMSRequestLocked ? VantroTheme::Palette::fieldAction()
                                                                 : VantroTheme::Palette::fieldInset();
}

bool LoginView::verifyLooksEnabled() const
{
    return m_verify->looksEnabled();
}

QAbstractButton* LoginView::requestCodeButton() const
{
    return m_requestCode;
}

QAbstractButton* LoginView::verifyButton() const
{
    return m_verify;
}

QWidget* LoginView::welcomeLine() const
{
    return m_welcome;
}

QWidget* LoginView::smsPill() const
{
    // Visibility lasts until a fade-out ends, so the pill is still returned during that time.
    return m_pill->isVisible() ? m_pill : nullptr;
}

QWidget* LoginView::compactToast() const
{
    return m_toast->isVisible() ? m_toast : nullptr;
}

void LoginView::setState(const State& state)
{
    // The generation works as a counter: any change, say from 3 to 4, asks for the focus once. It
    // must be compared before m_state is overwritten.
    const bool focusCode = state.verificationCodeFocusGeneration != m_state.verificationCodeFocusGeneration;
    m_state = state;
    applyState();
    if (focusCode)
        m_code->setFocus(Qt::OtherFocusReason);
}

void LoginView::phoneEdited(const QString& text)
{
    // Only the formatted text reaches the product flow: a character the formatter drops again
    // (a twelfth digit) must not count as a new number and forget the code already sent.
    const QString formatted = VantroLoginInputFormatter::phone(text);
    // setText() moves the cursor to the end, so it is called only when the formatter changed
    // something.
    if (formatted != text)
        m_phone->setText(formatted);
    // Stored before the action runs; otherwise applyState() below would put the old number back
    // into the field.
    m_state.phone = formatted;
    if (m_actions.setPhone)
        m_actions.setPhone(formatted);
    applyState();
}

void LoginView::codeEdited(const QString& text)
{
    const QString formatted = VantroLoginInputFormatter::credential(text);
    if (formatted != text)
        m_code->setText(formatted);
    // As with the phone number, the state is written before the action and before applyState()
    // compares the field with it.
    m_state.verificationCode = formatted;
    if (m_actions.setVerificationCode)
        m_actions.setVerificationCode(formatted);
    applyState();
}

void LoginView::applyState()
{
    // The comparison matters while typing: setting the same text again would move the cursor to
    // the end and clear the undo history.
    if (m_phone->text() != m_state.phone)
        m_phone->setText(m_state.phone);
    if (m_code->text() != m_state.verificationCode)
        m_code->setText(m_state.verificationCode);
    m_terms->refresh();

    RequestCodeButton* request = m_requestCode;
    request->setEnabled(canRequestCode(m_state));
    request->setText(requestCodeTitle(m_state, language()));
    request->setAccessibleName(request->text());
    // These are plain members that do not trigger a repaint, hence the update() below.
    request->titleColor = requestCodeTitleColor();
    request->boxColor = requestCodeBoxColor();
    request->update();

    LoginPrimaryButton* verify = m_verify;
    // Verification under way disables the button, so a second click or Return cannot start another
    // one.
    const bool verifiable = m_state.presentation.canVerify && !m_state.isVerifyingSMSCode;
    verify->setEnabled(verifiable);
    // Looks and behaviour part here: while requests are locked the button looks enabled even if it
    // cannot be clicked.
    verify->setLooksEnabled(verifiable || m_state.isSMSRequestLocked);
    const ProductScreenTexts::Login texts = ProductPresentation::screenTexts(language()).login;
    verify->setText(m_state.isVerifyingSMSCode ? texts.signingIn : texts.signIn);
    verify->setAccessibleName(verify->text());
    verify->update();

    // The spoken name includes the shortcut, which is part of the state, so it is set here and not
    // with the visible chip text.
    m_chip->setAccessibleName(texts.shortcutChipLead + m_state.shortcutDisplayName);
    // The rows' strokes depend on the number and the visual state, so both are painted again.
    m_phoneRow->update();
    m_codeRow->update();
    applyFeedback();
}

void LoginView::applyFeedback()
{
    const LoginPresentation& presentation = m_state.presentation;
    // The pill also needs a width; without one a top message is not shown. Pill and toast require
    // different placements, so at most one of them is wanted at a time.
    const bool pill = presentation.toastMessage && presentation.toastPlacement == LoginToastPlacement::topSMS
        && presentation.smsPillWidth;
    const bool toast
        = presentation.toastMessage && presentation.toastPlacement == LoginToastPlacement::bottomCompact;
    if (pill) {
        const int width = static_cast<int>(std::lround(*presentation.smsPillWidth));
        m_pill->setGeometry((canvasSize.width() - width) / 2, pillTop, width, pillHeight);
        m_pillText->setText(*presentation.toastMessage);
        // Symbol and message centred together; a message wider than the pill is cut at its edges.
        const int messageWidth = ceilWidth(VantroTheme::bodyEmphasis(), *presentation.toastMessage) + 1;
        const int content = 18 + 10 + messageWidth;
        // In a pill 300 wide, a message of 151 makes the content 179, so the symbol starts at 60
        // and the text at 88. In a pill 200 wide, a message of 250 would start at -39; the limit
        // of 18 applies and the text is cut to 200 - 18 - 28 = 154.
        const int left = std::max(18, (width - content) / 2);
        auto* symbol = m_pill->findChild<QWidget*>(QStringLiteral("login.sms-message.symbol"));
        symbol->move(left, (pillHeight - 18) / 2);
        m_pillText->setGeometry(left + 28, 0, std::min(messageWidth, width - left - 28), pillHeight);
        m_pill->raise();
    }
    // This runs on each keystroke, so a fade starts only when the pill appears or disappears. A
    // new message in a visible pill is swapped without fading, and a disappearing pill keeps its
    // old text while it fades.
    if (pill != m_pillShown) {
        m_pillShown = pill;
        fade(m_pill, pill);
    }
    if (toast) {
        // A message too long for one line wraps, and the toast grows upwards from its bottom edge.
        constexpr int textLeft = 13 + 16 + 8;
        constexpr int textWidth = toastFrame.width() - textLeft - 13;
        m_toastText->setText(*presentation.toastMessage);
        const int textHeight = m_toastText->heightForWidth(textWidth);
        // The frame's height is the minimum. With a frame 40 high, text of 48 makes the toast 64
        // high, and its top moves up by 24 while the bottom stays.
        const int height = std::max(toastFrame.height(), textHeight + 16);
        m_toast->setGeometry(
            toastFrame.x(), toastFrame.y() + toastFrame.height() - height, toastFrame.width(), height);
        m_toastText->setGeometry(textLeft, (height - textHeight) / 2, textWidth, textHeight);
        m_toast->raise();
    }
    if (toast != m_toastShown) {
        m_toastShown = toast;
        fade(m_toast, toast);
    }
}

void LoginView::applyTexts()
{
    // Kept in a local object because texts and the references taken below point into it.
    const ProductScreenTexts screen = ProductPresentation::screenTexts(language());
    const ProductScreenTexts::Login& texts = screen.login;
    m_headline->setText(texts.headline);
    const QString& chip = texts.tagline;
    m_chipText->setText(chip);
    const int chipTextWidth = ceilWidth(VantroTheme::caption(), chip) + 1;
    m_chipText->setGeometry(11 + 6 + 8, 0, chipTextWidth, 30);
    // The width is the 25 before the text, the text itself and 11 after it: a text width of 100
    // makes a chip of 136.
    m_chip->setFixedSize(11 + 6 + 8 + chipTextWidth + 11, 30);

    m_phone->setPlaceholderText(texts.phonePlaceholder);
    m_code->setPlaceholderText(texts.codePlaceholder);
    m_code->setAccessibleDescription(texts.codeDescription);

    // The terms row: box and caption, a link, a word, a link, 2 apart, all in the compact caption.
    const QString& agree = texts.agree;
    m_terms->setText(agree);
    m_terms->setAccessibleName(agree);
    m_terms->refresh();
    // The row is laid out from left to right. Each item needs its text and size before the next
    // one can be placed, so the order of these steps matters.
    m_terms->setGeometry(0, 0, m_terms->sizeHint().width(), 24);
    m_serviceTerms->setCaption(texts.serviceTerms);
    // QRect::right() is the last column inside the rectangle, so 1 is added before the gap of 2. A
    // checkbox 80 wide has its right at 79, and the link starts at 82.
    m_serviceTerms->move(m_terms->geometry().right() + 1 + 2, (24 - m_serviceTerms->height()) / 2);
    const QString& andText = texts.conjunction;
    m_and->setText(andText);
    m_and->setGeometry(m_serviceTerms->geometry().right() + 1 + 2, 0,
        ceilWidth(VantroTheme::compactCaption(), andText) + 1, 24);
    m_privacy->setCaption(texts.privacyPolicy);
    m_privacy->move(m_and->geometry().right() + 1 + 2, (24 - m_privacy->height()) / 2);

    m_language->setCaption(screen.otherLanguage);
    m_welcome->refit();
    // The button titles and the chip's accessible name also depend on the language but are set in
    // applyState(), so it has to follow.
    applyState();
}

} // namespace vantro
