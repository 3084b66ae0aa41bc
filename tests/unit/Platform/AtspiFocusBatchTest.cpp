#include "Platform/Accessibility/AtspiFocusBatch.h"
#include "Platform/Accessibility/AtspiFocusHistory.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;

struct Announcement {
    QString application;
    QString path;
    bool gained;
};

QList<Announcement> storm(const QString& application, int objects, int moves)
{
    QList<Announcement> result;
    for (int move = 0; move < moves; ++move) {
        result.append({ application, u"/object/"_s + QString::number(move % objects), false });
        result.append({ application, u"/object/"_s + QString::number((move + 1) % objects), true });
    }
    return result;
}

// Handled once, what was gathered leaves each application's focus history as every
// announcement handled one by one would: a storm among many objects, a page announcing its
// input then its document, a field that gained and lost the focus, applications interleaved,
// over a history that already held some of the objects.
TEST(AtspiFocusBatchTest, OneHandlingLeavesTheHistoryEveryAnnouncementWould)
{
    const QList<Announcement> before {
        { u":1.5"_s, u"/object/3"_s, true },
        { u":1.5"_s, u"/old"_s, true },
        { u":1.7"_s, u"/document"_s, true },
    };
    const struct {
        const char* name;
        QList<Announcement> announcements;
    } cases[] = {
        { "a storm among 51 objects", storm(u":1.5"_s, 51, 500) },
        { "a storm that ends where it began", storm(u":1.5"_s, 4, 8) },
        { "an input, then its page's document",
            { { u":1.7"_s, u"/input"_s, true }, { u":1.7"_s, u"/document"_s, true } } },
        { "a field that gained and lost the focus",
            { { u":1.7"_s, u"/input"_s, true }, { u":1.7"_s, u"/input"_s, false } } },
        { "a field lost that was focused before",
            { { u":1.5"_s, u"/old"_s, false }, { u":1.5"_s, u"/new"_s, true } } },
        { "two applications interleaved",
            storm(u":1.5"_s, 3, 7) + storm(u":1.7"_s, 9, 20) + storm(u":1.5"_s, 2, 3) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtspiFocusHistory oneByOne;
        AtspiFocusHistory gathered;
        AtspiFocusBatch batch;
        for (const Announcement& announcement : before) {
            oneByOne.focused(announcement.application, announcement.path);
            gathered.focused(announcement.application, announcement.path);
        }
        for (const Announcement& announcement : c.announcements) {
            if (announcement.gained)
                oneByOne.focused(announcement.application, announcement.path);
            else
                oneByOne.unfocused(announcement.application, announcement.path);
            batch.focused(announcement.application, announcement.path, announcement.gained);
        }
        EXPECT_EQ(batch.arrived(), c.announcements.size());
        for (const AtspiFocusBatch::Application& application : batch.take()) {
            EXPECT_LE(application.changes.size(), AtspiFocusBatch::keptGained + AtspiFocusBatch::keptLost);
            for (const AtspiFocusBatch::Change& change : application.changes) {
                if (change.gained)
                    gathered.focused(application.name, change.path);
                else
                    gathered.unfocused(application.name, change.path);
            }
        }
        for (const QString& application : { u":1.5"_s, u":1.7"_s })
            EXPECT_EQ(gathered.recent(application), oneByOne.recent(application)) << application.toStdString();
        EXPECT_TRUE(batch.isEmpty());
        EXPECT_EQ(batch.arrived(), 0);
    }
}

// Applications come out in the order they first announced something, each once, with the
// windows that came to the front marked, and a take leaves nothing for the next.
TEST(AtspiFocusBatchTest, GivesEachApplicationOnceInTheOrderItFirstAnnounced)
{
    AtspiFocusBatch batch;
    batch.activated(u":1.9"_s);
    batch.focused(u":1.5"_s, u"/a"_s, true);
    batch.focused(u":1.9"_s, u"/b"_s, true);
    batch.focused(u":1.5"_s, u"/a"_s, false);
    batch.activated(u":1.9"_s);
    EXPECT_EQ(batch.arrived(), 5);

    const QList<AtspiFocusBatch::Application> taken = batch.take();
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].name, u":1.9"_s);
    EXPECT_TRUE(taken[0].activated);
    EXPECT_EQ(taken[0].changes, (QList<AtspiFocusBatch::Change> { { u"/b"_s, true } }));
    EXPECT_EQ(taken[1].name, u":1.5"_s);
    EXPECT_FALSE(taken[1].activated);
    EXPECT_EQ(taken[1].changes, (QList<AtspiFocusBatch::Change> { { u"/a"_s, false } }));
    EXPECT_TRUE(batch.take().isEmpty());
}

} // namespace
} // namespace vantro
