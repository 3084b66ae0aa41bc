#include "Services/LastLookBeforeKeys.h"

#include "Platform/Accessibility/AccessibilityDesktop.h"
#include "Services/AccessibilityPolicy.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

namespace vantro {

namespace {

LastLookBeforeKeys::Verdict refused(InsertionNotice notice)
{
    return { false, { InsertionDiagnosticEvent::insertionFocusedProcessChanged }, notice };
}

std::chrono::milliseconds left(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

LastLookBeforeKeys::Verdict LastLookBeforeKeys::look(
    AccessibilityDesktop& desktop, const AccessibleElement& field, const std::optional<AccessibleElement>& focused)
{
    for (int attempt = 1;; ++attempt) {
        const int unansweredBefore = desktop.unansweredQuestions();
        Verdict verdict = lookOnce(desktop, field, focused);
        const bool slow = verdict.notice == InsertionNotice::fieldUnanswered
            && desktop.unansweredQuestions() > unansweredBefore;
        if (!slow || attempt == attempts)
            return verdict;
    }
}

LastLookBeforeKeys::Verdict LastLookBeforeKeys::lookOnce(
    AccessibilityDesktop& desktop, const AccessibleElement& field, const std::optional<AccessibleElement>& focused)
{
    const QDeadlineTimer deadline(bound);
    // The look's questions do not queue behind the scout's.
    desktop.limitQuestions(bound);
    const auto lifted = qScopeGuard([&desktop] { desktop.limitQuestions(std::nullopt); });
    const std::optional<AccessibleElementAttributes> now = desktop.currentAttributes(field, left(deadline));
    // An object that is gone or could not say what it is now is given nothing.
    if (!now || !now->role)
        return refused(InsertionNotice::fieldUnanswered);
    // The same "no" as the check's for a field that became a password field.
    if (AccessibilityPolicy::isSecure(now->role, now->subrole))
        return refused(InsertionNotice::fieldHidesText);
    if (!focused) {
        // A window anchor: still the active window of its application.
        return now->active ? Verdict { true, {}, std::nullopt } : refused(InsertionNotice::fieldNotFocused);
    }
    std::optional<AccessibleElementAttributes> holder = now;
    if (*focused != field)
        holder = desktop.currentAttributes(*focused, left(deadline));
    if (!holder || !holder->role)
        return refused(InsertionNotice::fieldUnanswered);
    if (AccessibilityPolicy::isSecure(holder->role, holder->subrole))
        return refused(InsertionNotice::fieldHidesText);
    // The focus moved on within the window (to a password field below the field, say).
    if (!holder->focused)
        return refused(InsertionNotice::fieldNotFocused);
    return { true, {}, std::nullopt };
}

} // namespace vantro
