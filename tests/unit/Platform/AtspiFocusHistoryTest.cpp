#include "Platform/Accessibility/AtspiFocusHistory.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;

// What each application announced, most recent first: a field focused again moves to the front,
// one that lost the focus leaves, and only the last few are kept.
TEST(AtspiFocusHistoryTest, KeepsEachApplicationsRecentFocusMostRecentFirst)
{
    AtspiFocusHistory history;
    history.focused(u":1.5"_s, u"/entry"_s);
    history.focused(u":1.5"_s, u"/document"_s);
    history.focused(u":1.7"_s, u"/editor"_s);
    EXPECT_EQ(history.recent(u":1.5"_s), (QStringList { u"/document"_s, u"/entry"_s }));

    history.focused(u":1.5"_s, u"/entry"_s);
    EXPECT_EQ(history.recent(u":1.5"_s), (QStringList { u"/entry"_s, u"/document"_s }));
    history.unfocused(u":1.5"_s, u"/entry"_s);
    EXPECT_EQ(history.recent(u":1.5"_s), QStringList { u"/document"_s });

    for (int i = 0; i < AtspiFocusHistory::depth + 3; ++i)
        history.focused(u":1.7"_s, u"/cell/"_s + QString::number(i));
    const QStringList cells = history.recent(u":1.7"_s);
    EXPECT_EQ(cells.size(), AtspiFocusHistory::depth);
    EXPECT_EQ(cells.first(), u"/cell/"_s + QString::number(AtspiFocusHistory::depth + 2));

    history.forget(u":1.7"_s);
    EXPECT_TRUE(history.recent(u":1.7"_s).isEmpty());
    history.unfocused(u":1.5"_s, u"/document"_s);
    EXPECT_TRUE(history.isEmpty());
}

} // namespace
} // namespace vantro
