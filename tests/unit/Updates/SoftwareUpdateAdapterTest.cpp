/*
 * Checks the steps between the updater and the coordinator: reducing release notes to plain lines,
 * building an item from feed values, sorting error codes into failures, and the driver that joins
 * them. The first three are tested with tables of inputs and results. The driver tests run against
 * a real coordinator: updater callbacks go in through the driver, the resulting phase is read from
 * the coordinator, and the user's answer comes back through the reply given with the offer. An
 * offer has to come before download or release note callbacks for these to have a phase to change.
 */
#include "Updates/SoftwareUpdateCoordinator.h"
#include "Updates/SoftwareUpdateErrorClassifier.h"
#include "Updates/SoftwareUpdateItemFactory.h"
#include "Updates/SoftwareUpdateReleaseNotes.h"
#include "Updates/SoftwareUpdateUserDriver.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantro {
namespace {

// Block tags and breaks end a line while inline tags vanish, runs of white space fold to one
// space, and empty lines are dropped. Entities are decoded after the tags are removed, so an
// escaped tag survives as text, and they are decoded only once, so an escaped ampersand followed
// by "lt;" does not turn into a bracket.
TEST(SoftwareUpdateReleaseNotesTest, ReducesMarkupToShortPlainLines)
{
    struct Case {
        const char* name;
        std::optional<QString> notes;
        QStringList lines;
    };
    // Thirty short lines stay far below the character budget, so it is the limit of twenty lines
    // that cuts this input.
    const QString thirty = [] {
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines << QStringLiteral("line %1").arg(i);
        return lines.join(u'\n');
    }();
    QStringList firstTwenty;
    for (int i = 1; i <= 20; ++i)
        firstTwenty << QStringLiteral("line %1").arg(i);
    const Case cases[] = {
        { "paragraphs and an entity", QStringLiteral("<p>First</p><p>Second &amp; more</p>"),
            { QStringLiteral("First"), QStringLiteral("Second & more") } },
        { "script removed", QStringLiteral("<script>x()</script>Hello"), { QStringLiteral("Hello") } },
        { "style in capitals removed", QStringLiteral("<STYLE type=x>p{}</STYLE>Hi"),
            { QStringLiteral("Hi") } },
        { "a script over lines keeps its text", QStringLiteral("<script>\nx()\n</script>Hello"),
            { QStringLiteral("x()"), QStringLiteral("Hello") } },
        { "list items and breaks", QStringLiteral("<ul><li>a</li><li>b<br/>c</li></ul>"),
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") } },
        { "inline tags dropped, white space folded", QStringLiteral("  <b>bold</b>\t and   <i>it</i>  "),
            { QStringLiteral("bold and it") } },
        { "entities", QStringLiteral("&lt;tag&gt; &quot;q&quot; &#39;a&apos;&nbsp;x"),
            { QStringLiteral("<tag> \"q\" 'a' x") } },
        { "an entity of an entity stays an entity", QStringLiteral("&amp;lt;"), { QStringLiteral("&lt;") } },
        { "thirty lines keep twenty", thirty, firstTwenty },
        { "only white space", QStringLiteral(" \n\t \r\n "), {} },
        { "only tags", QStringLiteral("<p></p><br><div></div>"), {} },
        { "absent", std::nullopt, {} },
        { "empty", QString(), {} },
        { "unicode line separator", QStringLiteral("a\u2028b"),
            { QStringLiteral("a"), QStringLiteral("b") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SoftwareUpdateReleaseNotes::sanitize(c.notes, QStringLiteral("text/html")), c.lines);
    }
}

// The budget is shared by all lines, and line breaks do not use it up. In the second input 450
// characters leave 50, so the line of 80 is cut to 50 and the third line gets nothing.
TEST(SoftwareUpdateReleaseNotesTest, SpendsA500CharacterBudgetInUserPerceivedCharacters)
{
    EXPECT_EQ(SoftwareUpdateReleaseNotes::sanitize(QString(600, u'x')), QStringList { QString(500, u'x') });

    const QString notes = QString(450, u'a') + u'\n' + QString(80, u'b') + u'\n' + QStringLiteral("dropped");
    EXPECT_EQ(
        SoftwareUpdateReleaseNotes::sanitize(notes), (QStringList { QString(450, u'a'), QString(50, u'b') }));

    // A family emoji is one character of the budget however many code units it takes.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // One family is 8 UTF-16 code units: three emoji of two units each and two joiners. The 600
    // families make 4800 units, of which 500 families, or 4000 units, are kept. Cutting by code
    // units would keep 62 and a half.
    QString many;
    for (int i = 0; i < 600; ++i)
        many += family;
    const QStringList kept = SoftwareUpdateReleaseNotes::sanitize(many);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first(), many.left(500 * family.size()));
}

// A critical item carries its build as a signed 64-bit number, while an item that is not critical
// is regular whatever its build says. Signs are accepted; a leading space, dots, a lone sign or an
// empty build are not.
TEST(SoftwareUpdateItemFactoryTest, RequirementFollowsTheCriticalFlagAndTheBuild)
{
    // A critical build that can't be read falls back to the largest value, so the item stays
    // required. The number one above that maximum overflows and lands here too. A build that
    // really is the maximum gives the same result and can't be told apart.
    constexpr std::int64_t unknown = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* build;
        bool critical;
        SoftwareUpdateRequirement requirement;
    };
    const Case cases[] = {
        { "1234", true, SoftwareUpdateRequirement::required(1234) },
        { "+7", true, SoftwareUpdateRequirement::required(7) },
        { "-3", true, SoftwareUpdateRequirement::required(-3) },
        { "9223372036854775807", true, SoftwareUpdateRequirement::required(unknown) },
        { "-9223372036854775808", true,
            SoftwareUpdateRequirement::required(std::numeric_limits<std::int64_t>::min()) },
        { "9223372036854775808", true, SoftwareUpdateRequirement::required(unknown) },
        { "1.2.3", true, SoftwareUpdateRequirement::required(unknown) },
        { "", true, SoftwareUpdateRequirement::required(unknown) },
        { " 12", true, SoftwareUpdateRequirement::required(unknown) },
        { "+", true, SoftwareUpdateRequirement::required(unknown) },
        { "1234", false, SoftwareUpdateRequirement::regular() },
        { "junk", false, SoftwareUpdateRequirement::regular() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        const SoftwareUpdateItem item = SoftwareUpdateItemFactory::make(
            QStringLiteral("2.1"), QString::fromLatin1(c.build), 1, std::nullopt, std::nullopt, c.critical);
        EXPECT_EQ(item.requirement, c.requirement);
        // The text of the build is kept as given even when it could not be read as a number.
        EXPECT_EQ(item.build, QString::fromLatin1(c.build));
    }
}

// Units step by 1000, and GB is the largest. One byte is raised to 1 KB, and 999'999 bytes round
// to 1000 KB and so move up to 1 MB. Zero and lengths beyond the signed 64-bit range have no
// display size at all.
TEST(SoftwareUpdateItemFactoryTest, DisplaySizeIsDecimalWithOrdinarySpaces)
{
    const std::pair<std::uint64_t, std::optional<QString>> cases[] = {
        { 0, std::nullopt },
        { static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1, std::nullopt },
        { 1, QStringLiteral("1 KB") },
        { 1'234, QStringLiteral("1 KB") },
        { 999'999, QStringLiteral("1 MB") },
        { 15'700'000, QStringLiteral("15.7 MB") },
        { 20'000'000, QStringLiteral("20 MB") },
        { 2'500'000'000, QStringLiteral("2.5 GB") },
        { static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
            QStringLiteral("9223372036.85 GB") },
    };
    for (const auto& [length, expected] : cases) {
        SCOPED_TRACE(length);
        EXPECT_EQ(SoftwareUpdateItemFactory::displaySize(length), expected);
    }
}

// The rows sit on the edges of the thousands: 1000 to 1999 is metadata, 2000 to 3999 download,
// 4000 to 4999 installation, and codes outside are unavailable. 3001, 3002, 4000 and 4003 are
// exceptions inside their ranges, so they have to be matched before the range is.
TEST(SoftwareUpdateErrorClassifierTest, MapsCodeRanges)
{
    const std::pair<int, SoftwareUpdateFailure> cases[] = {
        { 3001, SoftwareUpdateFailure::signatureVerification },
        { 3002, SoftwareUpdateFailure::signatureVerification },
        { 3003, SoftwareUpdateFailure::download },
        { 2000, SoftwareUpdateFailure::download },
        { 3999, SoftwareUpdateFailure::download },
        { 1000, SoftwareUpdateFailure::metadata },
        { 1999, SoftwareUpdateFailure::metadata },
        // A refused archive or release build is a release that could not be verified.
        { 4000, SoftwareUpdateFailure::signatureVerification },
        { 4003, SoftwareUpdateFailure::signatureVerification },
        { 4001, SoftwareUpdateFailure::installation },
        { 4002, SoftwareUpdateFailure::installation },
        { 4999, SoftwareUpdateFailure::installation },
        { 999, SoftwareUpdateFailure::unavailable },
        { 5000, SoftwareUpdateFailure::unavailable },
        { -1, SoftwareUpdateFailure::unavailable },
    };
    for (const auto& [code, failure] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(SoftwareUpdateErrorClassifier::classify(code), failure);
    }
}

struct DriverFixture : ::testing::Test {
    // Declared before the driver because members are initialised in this order and the driver is
    // built from it.
    std::shared_ptr<SoftwareUpdateCoordinator> coordinator
        = std::make_shared<SoftwareUpdateCoordinator>([] {}, [] {});
    SoftwareUpdateUserDriver driver { coordinator };
    std::vector<SoftwareUpdateChoice> replies;

    SoftwareUpdateFeedItem feedItem(std::uint64_t length = 1000)
    {
        SoftwareUpdateFeedItem item;
        item.displayVersion = QStringLiteral("2.1");
        item.version = QStringLiteral("210");
        item.contentLength = length;
        item.itemDescription = QStringLiteral("<p>Fixes</p>");
        return item;
    }
    // Collects answers in a list, so a test sees a missing or repeated answer as well as a wrong
    // one.
    SoftwareUpdateUserDriving::ChoiceReply reply()
    {
        return [this](SoftwareUpdateChoice choice) { replies.push_back(choice); };
    }
};

TEST_F(DriverFixture, InformationOnlyItemsAreDismissedWithoutShowingAnything)
{
    // The length of 77 is not zero so that expectedBytes() staying 0 proves the item was turned
    // away before its length was recorded.
    SoftwareUpdateFeedItem item = feedItem(77);
    item.isInformationOnly = true;
    driver.updateFound(item, reply());
    EXPECT_EQ(replies, std::vector { SoftwareUpdateChoice::dismiss });
    EXPECT_FALSE(coordinator->phase());
    EXPECT_EQ(driver.expectedBytes(), 0u);
}

TEST_F(DriverFixture, AFoundUpdateIsOfferedAndItsAnswerReachesTheUpdater)
{
    driver.updateFound(feedItem(), reply());
    ASSERT_TRUE(coordinator->phase());
    // The markup of the feed item has been through the sanitizer and its 1000 bytes through
    // displaySize() by the time the coordinator holds the item.
    EXPECT_EQ(coordinator->phase()->item.releaseNotes, QStringList { QStringLiteral("Fixes") });
    EXPECT_EQ(coordinator->phase()->item.displaySize, QStringLiteral("1 KB"));
    coordinator->install();
    EXPECT_EQ(replies, std::vector { SoftwareUpdateChoice::install });
}

TEST_F(DriverFixture, DownloadProgressIsMeasuredAgainstTheExpectedLength)
{
    // A length of 0 stands for an unknown size, so progress stays at 0 while bytes are still
    // counted.
    driver.updateFound(feedItem(0), reply());
    driver.downloadStarted([] {});
    driver.downloadReceived(400);
    EXPECT_EQ(coordinator->downloadedBytes(), 400u);
    EXPECT_EQ(coordinator->phase()->progress, 0.0) << "no expected length yet";
    // The late length is applied to the bytes already received, 400 of 1000, without waiting for
    // more data.
    driver.expectedContentLength(1000);
    EXPECT_EQ(coordinator->phase()->progress, 0.4);
    // Calls report the size of a new piece, not a running total: 400 and 100 make 500 of 1000.
    driver.downloadReceived(100);
    EXPECT_EQ(coordinator->phase()->progress, 0.5);
}

TEST_F(DriverFixture, ReceivedBytesSaturate)
{
    driver.updateFound(feedItem(), reply());
    driver.downloadStarted([] {});
    driver.downloadReceived(std::numeric_limits<std::uint64_t>::max() - 5);
    // Plain unsigned addition would wrap round to 4 here and make the download seem to start
    // again.
    driver.downloadReceived(10);
    EXPECT_EQ(driver.receivedBytes(), std::numeric_limits<std::uint64_t>::max());
}

TEST_F(DriverFixture, ReleaseNotesThatAreNotUtf8AreIgnored)
{
    driver.updateFound(feedItem(), reply());
    // The byte 0xff can't occur in UTF-8. The whole text is refused, including its readable part,
    // and the notes from the feed stay.
    driver.releaseNotesDownloaded(QByteArray("\xff\xfe<p>x</p>"), QStringLiteral("text/html"));
    EXPECT_EQ(coordinator->phase()->item.releaseNotes, QStringList { QStringLiteral("Fixes") });
    driver.releaseNotesDownloaded(QByteArray("<li>Neu: \xc3\xa4</li>"), QStringLiteral("text/html"));
    EXPECT_EQ(coordinator->phase()->item.releaseNotes, QStringList { QStringLiteral("Neu: ä") });
}

TEST_F(DriverFixture, FailuresAreClassifiedAndTheLifecycleEndsInADismissal)
{
    int acknowledgements = 0;
    // With no offer on screen there is nothing for the user to close, so the acknowledgement runs
    // during the call.
    driver.updateNotFound([&] { ++acknowledgements; });
    EXPECT_EQ(acknowledgements, 1);

    driver.updateFound(feedItem(), reply());
    driver.updaterFailed(
        static_cast<int>(SoftwareUpdateErrorCode::signatureInvalid), [&] { ++acknowledgements; });
    EXPECT_EQ(coordinator->phase()->failure, SoftwareUpdateFailure::signatureVerification);

    // The failure's acknowledgement was still waiting for the user, and this new offer drops it
    // uncalled. That is why the count ends at 2: one for the update not found and one for the
    // finished installation.
    driver.updateFound(feedItem(), reply());
    driver.readyToInstallAndRelaunch(reply());
    driver.installing(false, [] {});
    EXPECT_EQ(coordinator->phase()->kind, SoftwareUpdatePhase::Kind::installing);
    driver.installedAndRelaunched(true, [&] { ++acknowledgements; });
    EXPECT_FALSE(coordinator->phase());
    EXPECT_EQ(acknowledgements, 2);

    SoftwareUpdateUserDriving::PermissionResponse permission;
    // The answer must arrive during the call, since it is read directly afterwards.
    driver.requestUpdatePermission([&](SoftwareUpdateUserDriving::PermissionResponse r) { permission = r; });
    EXPECT_TRUE(permission.automaticallyCheckForUpdates);
    EXPECT_FALSE(permission.sendSystemProfile);
}

} // namespace
} // namespace vantro
