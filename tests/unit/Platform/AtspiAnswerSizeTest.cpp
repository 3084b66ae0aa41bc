#include "Platform/Accessibility/AtspiBus.h"

#include "support/EventLoop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// An object reference as AT-SPI sends it, (so).
struct Reference {
    QString busName;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference)
{
    argument.beginStructure();
    argument << reference.busName << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference)
{
    argument.beginStructure();
    argument >> reference.busName >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Reference)

namespace vantro {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Answers every call with the arguments `answer` holds, as an application on the bus would.
class Answerer : public QDBusVirtualObject {
public:
    QList<QVariant> answer;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusMessage reply = message.createReply();
        reply.setArguments(answer);
        return connection.send(reply);
    }
};

// A peer connection to an answerer in this process: each answer crosses the wire and arrives
// as QtDBus hands any answer over, lists and maps unread.
class AtspiAnswerSizeTest : public testing::Test {
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<Reference>();
        qDBusRegisterMetaType<QList<Reference>>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QObject::connect(&server, &QDBusServer::newConnection, [this](const QDBusConnection& connection) {
            served.emplace(connection);
            served->registerVirtualObject(u"/"_s, &answerer, QDBusConnection::SubPath);
        });
        client.emplace(QDBusConnection::connectToPeer(server.address(), u"answer-size"_s));
        ASSERT_TRUE(client->isConnected());
        ASSERT_TRUE(test::runUntil([&] { return served.has_value(); }, 5s));
    }

    void TearDown() override
    {
        client.reset();
        QDBusConnection::disconnectFromPeer(u"answer-size"_s);
        if (served)
            QDBusConnection::disconnectFromPeer(served->name());
    }

    // The answer as it arrives.
    QDBusMessage ask(const QList<QVariant>& answer)
    {
        answerer.answer = answer;
        QDBusPendingCall call = client->asyncCall(QDBusMessage::createMethodCall(
            QString(), u"/org/a11y/atspi/accessible/window"_s, u"org.a11y.atspi.Accessible"_s, u"Ask"_s));
        test::runUntil([&] { return call.isFinished(); }, 5s);
        return call.reply();
    }

    QDBusServer server { u"unix:tmpdir=/tmp"_s };
    Answerer answerer;
    std::optional<QDBusConnection> served;
    std::optional<QDBusConnection> client;
};

QVariant map(int entries, int characters)
{
    QMap<QString, QString> attributes;
    for (int i = 0; i < entries; ++i)
        attributes.insert(u"attribute-"_s + QString::number(i), QString(characters, u'y'));
    return QVariant::fromValue(attributes);
}

// `count` references whose paths are `pathLength` characters long or a little more.
QVariant references(int count, int pathLength = 0)
{
    QList<Reference> list;
    const QString prefix = u"/org/a11y/atspi/accessible/"_s + QString(std::max(0, pathLength - 32), u'a');
    for (int i = 0; i < count; ++i)
        list.append({ u":1.42"_s, QDBusObjectPath(prefix + QString::number(i)) });
    return QVariant::fromValue(list);
}

// Every kind of answer counts as a whole before anything reads it: an attributes map by all its
// texts (each short, together long), a variant by what it holds, a list of texts, the state
// words one by one; a list of objects only as far as a look reads it, its first
// `referenceLimit` + 1, however long the list is, with room for long paths but not for a path
// of megabytes.
TEST_F(AtspiAnswerSizeTest, EveryKindOfAnswerCountsAsAWhole)
{
    const struct {
        const char* name;
        QList<QVariant> answer;
        bool listsObjects;
        bool tooLong;
    } cases[] = {
        { "an attributes map of 100 texts of 1,000 characters", { map(100, 1000) }, false, true },
        { "an attributes map of 10 texts of 1,000 characters", { map(10, 1000) }, false, false },
        { "a variant holding a text of 100,000 characters",
            { QVariant::fromValue(QDBusVariant(QString(100000, u'z'))) }, false, true },
        { "a variant holding a map", { QVariant::fromValue(QDBusVariant(map(100, 1000))) }, false, true },
        { "interface names of 70,000 characters in all",
            { QStringList(7, QString(10000, u'i')) }, false, true },
        { "a role", { QVariant::fromValue(uint(79)) }, false, false },
        { "100,000 state words", { QVariant::fromValue(QList<uint>(100000, 1u)) }, false, true },
        { "two state words", { QVariant::fromValue(QList<uint> { 1u, 2u }) }, false, false },
        { "5,000 objects, of which a look reads the first", { references(5000) }, true, false },
        { "5,000 objects, read whole", { references(5000) }, false, true },
        { "2,000 objects with paths of 120 characters", { references(2000, 120) }, true, false },
        { "one object with a path of 1,000,000 characters", { references(1, 1000000) }, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = ask(c.answer);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const qsizetype limit = c.listsObjects ? AtspiBus::listCharacterLimit : AtspiBus::answerCharacterLimit;
        EXPECT_EQ(AtspiBus::answerSize(reply, limit, c.listsObjects) > limit, c.tooLong);
    }
}

// Measuring reads nothing away: whoever takes the answer after reads it from its start.
TEST_F(AtspiAnswerSizeTest, AMeasuredAnswerIsReadWhole)
{
    const QDBusMessage reply = ask({ map(10, 100), references(3) });
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_GT(AtspiBus::answerSize(reply, AtspiBus::answerCharacterLimit, false), 1000);
    QMap<QString, QString> attributes;
    reply.arguments().value(0).value<QDBusArgument>() >> attributes;
    EXPECT_EQ(attributes.size(), 10);
    EXPECT_EQ(AtspiBus::references(reply.arguments().value(1)).size(), 3);
}

} // namespace
} // namespace vantro
