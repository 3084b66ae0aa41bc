/*
 * Builds labels and buttons at fixed positions in the constructor, then fills them from the
 * content derived from the state and the language. Texts, colours and enabling are applied by
 * separate methods, which can run again without rebuilding anything. The state is never replaced
 * after construction, so which buttons exist is settled there. A primary press is dispatched by
 * the state, while a secondary press goes through the gate, whose signal leads back to
 * applyEnabling().
 */
#include "UI/DiagnosticReportView.h"

#include "Support/Spawn.h"
#include "UI/DiagnosticReportButton.h"
#include "UI/DiagnosticReportPalette.h"
#include "UI/VantroTheme.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace vantro {
namespace {

constexpr int leading = 27;
constexpr int columnWidth = 424;
constexpr int titleTop = 27;
// Each top is the previous top plus that element's height and a gap: body 27 + 32 + 22 = 81,
// caption 81 + 52 + 8 = 141, buttons 141 + 40 + 28 = 209. Buttons 44 high then end at 253, leaving
// 27 below in a view of 280. The heights repeat those given to makeLabel, so change both together.
constexpr int bodyTop = titleTop + 32 + 22;
constexpr int captionTop = bodyTop + 52 + 8;
constexpr int buttonTop = captionTop + 40 + 28;

QLabel* makeLabel(const QString& name, const QFont& font, QRect frame, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

const ThemeColor& toneColour(DiagnosticReportContent::TitleTone tone)
{
    switch (tone) {
    case DiagnosticReportContent::TitleTone::success:
        return DiagnosticReportPalette::success();
    case DiagnosticReportContent::TitleTone::danger:
        return DiagnosticReportPalette::danger();
    // Leaves the switch for the final return, which also gives a value outside the enum a colour.
    case DiagnosticReportContent::TitleTone::primary:
        break;
    }
    return DiagnosticReportPalette::primary();
}

} // namespace

DiagnosticReportView::DiagnosticReportView(
    DiagnosticReportViewState state, DiagnosticReportControllerActions actions, QWidget* parent)
    : ThemedView(parent)
    , m_state(std::move(state))
    , m_actions(std::move(actions))
    , m_gate(new DiagnosticReportActionGate)
{
    // The gate is created without a parent, so this is what makes the view own and delete it.
    m_gate->setParent(this);
    setObjectName(DiagnosticReportContent::viewIdentifier(m_state));
    setFixedSize(viewSize);
    // Keeps the corners outside the rounded shape drawn by paintEvent transparent.
    setAttribute(Qt::WA_TranslucentBackground);

    m_title = makeLabel(QStringLiteral("diagnostics.title"),
        VantroTheme::font(VantroTheme::postScriptName(QFont::Bold), 23),
        QRect(leading, titleTop, columnWidth, 32), this);
    m_title->setTextFormat(Qt::RichText);
    m_title->setWordWrap(false);
    m_body = makeLabel(QStringLiteral("diagnostics.body"),
        VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 14),
        QRect(leading, bodyTop, columnWidth, 52), this);
    // Plain text shows characters such as < literally, so unlike the title these strings need no
    // escaping.
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_caption = makeLabel(QStringLiteral("diagnostics.caption"),
        VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 12),
        QRect(leading, captionTop, columnWidth, 40), this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);

    const int primaryWidth = DiagnosticReportContent::primaryActionWidth(m_state);
    const int right = leading + columnWidth;
    m_primary
        = new DiagnosticReportButton(DiagnosticReportButton::Kind::primary, QString(), primaryWidth, this);
    m_primary->setObjectName(QStringLiteral("diagnostics.primary-action"));
    // Buttons are placed from the right edge, 27 + 424 = 451. With a primary width of 100, say,
    // the primary starts at 351 and the secondary at 351 - 12 - 116 = 223.
    m_primary->move(right - primaryWidth, buttonTop);
    connect(m_primary, &QAbstractButton::clicked, this, &DiagnosticReportView::primaryAction);
    if (content().secondaryActionTitle) {
        m_secondary
            = new DiagnosticReportButton(DiagnosticReportButton::Kind::secondary, QString(), 116, this);
        m_secondary->setObjectName(QStringLiteral("diagnostics.secondary-action"));
        m_secondary->move(right - primaryWidth - 12 - 116, buttonTop);
        connect(m_secondary, &QAbstractButton::clicked, this, &DiagnosticReportView::secondaryAction);
    }
    connect(m_gate, &DiagnosticReportActionGate::actionsEnabledChanged, this,
        &DiagnosticReportView::applyEnabling);

    // These use the label and button pointers, so they must come after every widget is created.
    applyTexts();
    applyAppearance();
    applyEnabling();
}

// Escapes the title for the rich-text label and wraps only the first U+2019 in a span. A title
// "Couldn’t send" has it at index 6, giving "Couldn", the span, then "t send". The pieces are
// escaped separately because escaping the joined string would turn the span into visible text.
QString DiagnosticReportView::titleMarkup(
    const QString& title, const DiagnosticReportViewState& state, VantroLanguage language)
{
    const qsizetype apostrophe = title.indexOf(QChar(0x2019));
    if (language != VantroLanguage::english || state.kind() != DiagnosticReportViewState::Kind::failed
        || apostrophe < 0)
        return title.toHtmlEscaped();
    return title.left(apostrophe).toHtmlEscaped()
        + QStringLiteral("<span style=\"font-family:'%1'; font-weight:700;\">&#x2019;</span>")
              .arg(QApplication::font().family().toHtmlEscaped())
        + title.mid(apostrophe + 1).toHtmlEscaped();
}

void DiagnosticReportView::applyTexts()
{
    const DiagnosticReportContent texts = content();
    m_title->setText(titleMarkup(texts.title, m_state, language()));
    // The label's text is markup, so the accessible name gets the plain title.
    m_title->setAccessibleName(texts.title);
    m_body->setText(texts.body);
    m_caption->setText(texts.caption);
    // Without a hint the description becomes empty, which clears one left by an earlier call.
    m_caption->setAccessibleDescription(texts.captionAccessibilityHint.value_or(QString()));
    m_primary->setText(texts.primaryActionTitle);
    m_primary->setAccessibleName(texts.primaryActionTitle);
    if (m_secondary && texts.secondaryActionTitle) {
        m_secondary->setText(*texts.secondaryActionTitle);
        m_secondary->setAccessibleName(*texts.secondaryActionTitle);
    }
}

void DiagnosticReportView::applyAppearance()
{
    // Starts from the label's current palette, so roles other than these two are kept. The buttons
    // resolve colours while painting and just need an update.
    const auto paint = [this](QLabel* label, const ThemeColor& colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color(colour));
        palette.setColor(QPalette::Text, color(colour));
        label->setPalette(palette);
    };
    paint(m_title, toneColour(content().titleTone));
    paint(m_body, DiagnosticReportPalette::secondary());
    paint(m_caption, DiagnosticReportPalette::secondary());
    m_primary->update();
    if (m_secondary)
        m_secondary->update();
}

// The primary needs both an open gate and a state that allows it, so reopening the gate after a
// failed discard cannot enable it in a state whose content disables it. The secondary follows the
// gate alone.
void DiagnosticReportView::applyEnabling()
{
    const bool enabled = m_gate->areActionsEnabled();
    m_primary->setEnabled(enabled && content().primaryActionEnabled);
    if (m_secondary)
        m_secondary->setEnabled(enabled);
}

void DiagnosticReportView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(shape, color(DiagnosticReportPalette::surface()));
    painter.setPen(QPen(color(DiagnosticReportPalette::border()), 1));
    painter.drawPath(shape);
}

// Does not pass through the gate itself; it is blocked during a discard because applyEnabling()
// disables the button. An action left empty is skipped, since calling an empty std::function
// throws.
void DiagnosticReportView::primaryAction()
{
    switch (m_state.kind()) {
    case DiagnosticReportViewState::Kind::prompt:
        if (m_actions.send)
            m_actions.send();
        break;
    case DiagnosticReportViewState::Kind::failed:
        if (m_actions.retry)
            m_actions.retry();
        break;
    case DiagnosticReportViewState::Kind::sent:
        if (m_actions.done)
            m_actions.done();
        break;
    case DiagnosticReportViewState::Kind::sending:
        break;
    }
}

void DiagnosticReportView::secondaryAction()
{
    if (m_state.kind() != DiagnosticReportViewState::Kind::prompt
        && m_state.kind() != DiagnosticReportViewState::Kind::failed)
        return;
    // The task captures a guarded gate pointer and a copy of the action rather than the view, so
    // it does not depend on the view staying alive. If the gate is already gone, nothing runs; an
    // empty action makes performDiscard return false without disabling the buttons.
    spawn([gate = QPointer(m_gate), notNow = m_actions.notNow](std::stop_token) -> QCoro::Task<> {
        if (gate)
            co_await gate->performDiscard(notNow);
    });
}

} // namespace vantro
