/*
 * Checks how a directory path is resolved through symbolic links when its tail may not exist yet.
 * The first test builds a small tree of real folders and links and compares a table of given and
 * expected paths. The second puts a link at different places on the way to the state home and
 * expects the real location each time.
 */
#include "Support/ResolvedDirectory.h"

#include "support/LinkedHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace vantro {
namespace {

// The target is stored as given and need not exist, which allows the dangling link; a relative
// target is read from the link's own folder.
bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

TEST(ResolvedDirectoryTest, ExistingPartIsResolvedAndTheMissingRestKept)
{
    QTemporaryDir temporary;
    // The temporary folder may itself lie behind a link, so expected paths start from its
    // canonical form, which is empty if the folder was not created.
    const QString root = QDir(temporary.path()).canonicalPath();
    ASSERT_FALSE(root.isEmpty());
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("real/inner")));
    ASSERT_TRUE(makeLink(root + QStringLiteral("/real"), root + QStringLiteral("/link")));
    ASSERT_TRUE(makeLink(QStringLiteral("real/inner"), root + QStringLiteral("/relative-link")));
    ASSERT_TRUE(makeLink(root + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling")));

    struct Case {
        const char* name;
        QString given;
        QString expected;
    };
    // In the dotted row link becomes real, the single dot and the doubled and trailing slashes go,
    // and inner/.. cancels out, leaving real/inner/x.
    const std::vector<Case> cases {
        { "no link", root + QStringLiteral("/real/inner"), root + QStringLiteral("/real/inner") },
        { "link on the way, all present", root + QStringLiteral("/link/inner"),
            root + QStringLiteral("/real/inner") },
        { "link on the way, tail missing", root + QStringLiteral("/link/inner/Vantro/Diagnostics"),
            root + QStringLiteral("/real/inner/Vantro/Diagnostics") },
        { "relative link", root + QStringLiteral("/relative-link/x"),
            root + QStringLiteral("/real/inner/x") },
        { "dots and doubled slashes", root + QStringLiteral("//link/./inner/../inner/x/"),
            root + QStringLiteral("/real/inner/x") },
        // A dangling link is left in place; the file layer refuses it later.
        { "dangling link", root + QStringLiteral("/dangling/x"), root + QStringLiteral("/dangling/x") },
        { "nothing exists below the root", QStringLiteral("/no-such-folder-here/x"),
            QStringLiteral("/no-such-folder-here/x") },
        { "the root", QStringLiteral("/"), QStringLiteral("/") },
        { "relative path is not resolved", QStringLiteral("link/x"), QStringLiteral("link/x") },
        { "empty", QString(), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolvedDirectory::resolve(c.given), c.expected);
    }
}

TEST(ResolvedDirectoryTest, StateHomeIsResolvedWhicheverLinkLeadsToIt)
{
    for (const auto link : { test::LinkedHome::Link::home, test::LinkedHome::Link::dotLocal,
             test::LinkedHome::Link::stateHome }) {
        SCOPED_TRACE(test::LinkedHome::name(link));
        const test::LinkedHome home(link);
        ASSERT_TRUE(home.isValid());
        EXPECT_EQ(ResolvedDirectory::stateHome(), home.realStateHome());
    }
    {
        SCOPED_TRACE("relative XDG_STATE_HOME falls back to the home");
        const test::LinkedHome home(test::LinkedHome::Link::home);
        // Set after the home is built, so this is the value in force when stateHome() runs. The
        // XDG specification has relative paths ignored.
        qputenv("XDG_STATE_HOME", "relative/state");
        EXPECT_EQ(ResolvedDirectory::stateHome(), home.realStateHome());
    }
}

} // namespace
} // namespace vantro
