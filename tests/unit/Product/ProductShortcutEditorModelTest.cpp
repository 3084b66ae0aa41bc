/*
 * Drives the shortcut editor model through capture, rejection, cancelling and saving, and checks
 * its state, its values and the order of its change signals. A capture sets a candidate, and a
 * save hands that candidate to an update operation whose answer decides the next state and whether
 * the candidate becomes the current shortcut. The fixture records the published signals and the
 * shortcuts passed to the operation, so tests clear those lists before the step they want to look
 * at.
 */
#include "Product/ProductShortcutEditorModel.h"

#include <QObject>
#include <gtest/gtest.h>
#include <vector>

namespace vantro {
namespace {

using Key = ProductShortcut::Key;
using Modifier = ProductShortcut::Modifier;
using State = ProductShortcutEditorState;

// Dereferenced without a check, so the combination must be one that make() accepts. The editor
// accepts it too, which makes it the usual candidate for a save.
const ProductShortcut commandK
    = *ProductShortcut::make(Key::standard(40, QStringLiteral("K")), { Modifier::command });
// Well formed as far as make() is concerned, but the editor marks it unsupported on capture. It
// covers a shortcut that can be built and still not be saved.
const ProductShortcut rightOption = *ProductShortcut::make(Key::rightOption(), {});

class ProductShortcutEditorModelTest : public ::testing::Test {
protected:
    ProductShortcutEditorModelTest()
    {
        // These signals share one signature without arguments, which lets their member pointers
        // sit in a single table.
        const std::pair<void (ProductShortcutEditorModel::*)(), const char*> signals[] = {
            { &ProductShortcutEditorModel::stateChanged, "state" },
            { &ProductShortcutEditorModel::currentChanged, "current" },
            { &ProductShortcutEditorModel::candidateChanged, "candidate" },
            { &ProductShortcutEditorModel::invalidCandidateDisplayNameChanged,
                "invalidCandidateDisplayName" },
            { &ProductShortcutEditorModel::invalidMessageChanged, "invalidMessage" },
        };
        // The connections are made after the model is built, so nothing from its construction is
        // recorded. The name is copied into the lambda by an initialiser because C++17 does not
        // allow a structured binding to be captured directly.
        for (const auto& [signal, name] : signals)
            QObject::connect(&model, signal, [this, name = name] { published.push_back(name); });
    }

    // An update operation that answers `result` and counts its calls.
    ProductShortcutEditorModel::UpdateOperation answering(ShortcutUpdateResult result)
    {
        // The result is captured by value, but the calls are recorded through the fixture, so the
        // operation must not outlive the running test.
        return [this, result](const ProductShortcut& shortcut) {
            updates.push_back(shortcut);
            return result;
        };
    }

    ProductShortcutEditorModel model { ProductShortcut::defaultFn() };
    std::vector<std::string> published;
    std::vector<ProductShortcut> updates;
};

TEST_F(ProductShortcutEditorModelTest, StartsWithTheShortcutInForce)
{
    EXPECT_EQ(model.state(), State::current);
    EXPECT_EQ(model.current(), ProductShortcut::defaultFn());
    EXPECT_EQ(model.candidate(), std::nullopt);
    EXPECT_EQ(model.invalidCandidateDisplayName(), std::nullopt);
    EXPECT_EQ(model.invalidMessage(), std::nullopt);
    // With no candidate, the displayed shortcut falls back to the current one.
    EXPECT_EQ(model.displayedShortcut(), ProductShortcut::defaultFn());
    EXPECT_FALSE(model.canSave());
}

TEST_F(ProductShortcutEditorModelTest, OperationsPublishEveryAssignmentWithStateLast)
{
    using Names = std::vector<std::string>;
    model.beginCapture();
    // The three optional values were already empty, yet their signals are expected: the model
    // announces assignments, not just differences. With state last, a listener to the state change
    // finds the other values settled.
    EXPECT_EQ(published, (Names { "candidate", "invalidCandidateDisplayName", "invalidMessage", "state" }));
    EXPECT_EQ(model.state(), State::waiting);

    published.clear();
    model.capture(commandK);
    EXPECT_EQ(published, (Names { "candidate", "invalidCandidateDisplayName", "invalidMessage", "state" }));

    published.clear();
    ASSERT_TRUE(model.save(answering(ShortcutUpdateResult::updated())));
    // An adopted save also publishes the current shortcut, ahead of the values it clears.
    EXPECT_EQ(published,
        (Names { "current", "candidate", "invalidCandidateDisplayName", "invalidMessage", "state" }));

    published.clear();
    model.rejectCandidate(QStringLiteral("Shift + K"), QStringLiteral("message"));
    EXPECT_EQ(published, (Names { "candidate", "invalidCandidateDisplayName", "invalidMessage", "state" }));

    published.clear();
    model.cancelCapture();
    EXPECT_EQ(published, (Names { "candidate", "invalidCandidateDisplayName", "invalidMessage", "state" }));
}

TEST_F(ProductShortcutEditorModelTest, CaptureAndRejectionTransitions)
{
    model.beginCapture();
    model.capture(rightOption);
    EXPECT_EQ(model.state(), State::unsupported);
    // The refused shortcut stays as the candidate and is shown, so the user can see what was
    // pressed even though it cannot be saved.
    EXPECT_EQ(model.displayedShortcut(), rightOption);
    EXPECT_FALSE(model.canSave());

    model.capture(ProductShortcut::defaultFn());
    EXPECT_EQ(model.state(), State::captured) << "the shortcut in force may be recorded again";
    EXPECT_TRUE(model.canSave());

    // A rejection carries a display name instead of a shortcut. It drops the candidate, so the
    // display returns to the shortcut in force, and the message is optional.
    model.rejectCandidate(QStringLiteral("Shift + K"), std::nullopt);
    EXPECT_EQ(model.state(), State::unavailable);
    EXPECT_EQ(model.candidate(), std::nullopt);
    EXPECT_EQ(model.displayedShortcut(), ProductShortcut::defaultFn());
    EXPECT_EQ(model.invalidCandidateDisplayName(), QStringLiteral("Shift + K"));
    EXPECT_EQ(model.invalidMessage(), std::nullopt);

    model.rejectCandidate(QStringLiteral("K"), QStringLiteral("Add a modifier"));
    EXPECT_EQ(model.invalidMessage(), QStringLiteral("Add a modifier"));

    // A new capture clears what the rejection left behind, with no need for beginCapture() first.
    model.capture(commandK);
    EXPECT_EQ(model.state(), State::captured);
    EXPECT_EQ(model.invalidCandidateDisplayName(), std::nullopt);
    EXPECT_EQ(model.invalidMessage(), std::nullopt);

    model.cancelCapture();
    EXPECT_EQ(model.state(), State::current);
    EXPECT_EQ(model.candidate(), std::nullopt);
    EXPECT_EQ(model.current(), ProductShortcut::defaultFn());
}

TEST_F(ProductShortcutEditorModelTest, SaveIsRefusedWithoutACapturedCandidate)
{
    // These run in order on the same model, so an arrangement starts from what the previous one
    // left. The last saves once to reach the conflict state and then clears the record, so that
    // its own call is not counted below.
    const std::function<void()> arrangements[] = {
        [] {},
        [this] { model.beginCapture(); },
        [this] { model.capture(rightOption); },
        [this] { model.rejectCandidate(QStringLiteral("K"), std::nullopt); },
        [this] {
            model.capture(commandK);
            model.save(answering(ShortcutUpdateResult::failed(ShortcutRegistrationFailure::conflict)));
            updates.clear();
        },
    };
    for (std::size_t i = 0; i < std::size(arrangements); ++i) {
        SCOPED_TRACE(i);
        arrangements[i]();
        const State before = model.state();
        EXPECT_FALSE(model.save(answering(ShortcutUpdateResult::updated())));
        // The refusal comes before the update operation is called, and the state stays as it was.
        EXPECT_TRUE(updates.empty());
        EXPECT_EQ(model.state(), before);
    }
}

TEST_F(ProductShortcutEditorModelTest, SaveAnswersMoveTheModel)
{
    struct Case {
        ShortcutUpdateResult answer;
        State state;
        bool keepsCandidate;
        // After a failed save the same candidate may be tried again; the three registration
        // failures keep it but block saving.
        bool canSaveAfter;
    };
    const Case cases[] = {
        { ShortcutUpdateResult::saveFailed(), State::saveFailed, true, true },
        { ShortcutUpdateResult::failed(ShortcutRegistrationFailure::conflict), State::conflict, true, false },
        { ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unavailable), State::unavailable, true,
            false },
        { ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unsupported), State::unsupported, true,
            false },
        { ShortcutUpdateResult::updated(), State::current, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // A new model per case, because an adopted save changes the current shortcut. The record
        // belongs to the fixture and has to be cleared separately.
        ProductShortcutEditorModel fresh(ProductShortcut::defaultFn());
        fresh.beginCapture();
        fresh.capture(commandK);
        updates.clear();

        const bool adopted = fresh.save(answering(c.answer));

        EXPECT_EQ(adopted, c.answer == ShortcutUpdateResult::updated());
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0], commandK);
        EXPECT_EQ(fresh.state(), c.state);
        EXPECT_EQ(fresh.candidate().has_value(), c.keepsCandidate);
        // Holds for all the answers: the shortcut is shown either as the kept candidate or, once
        // adopted, as the current one.
        EXPECT_EQ(fresh.displayedShortcut(), commandK);
        EXPECT_EQ(fresh.canSave(), c.canSaveAfter);
        EXPECT_EQ(fresh.current(), adopted ? commandK : ProductShortcut::defaultFn());
    }
}

TEST_F(ProductShortcutEditorModelTest, SaveFailedMayBeRetriedAndConflictNeedsANewCapture)
{
    model.capture(commandK);
    EXPECT_FALSE(model.save(answering(ShortcutUpdateResult::saveFailed())));
    // The retry needs no new capture, and the operation receives the same shortcut a second time.
    EXPECT_TRUE(model.save(answering(ShortcutUpdateResult::updated())));
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1], commandK);
    EXPECT_EQ(model.current(), commandK);
    EXPECT_EQ(model.invalidCandidateDisplayName(), std::nullopt);

    model.capture(ProductShortcut::defaultFn());
    EXPECT_FALSE(model.save(answering(ShortcutUpdateResult::failed(ShortcutRegistrationFailure::conflict))));
    EXPECT_EQ(model.displayedShortcut(), ProductShortcut::defaultFn());
    EXPECT_FALSE(model.canSave());
    // Recording the very same shortcut again is enough to leave the conflict state and allow
    // another save.
    model.capture(ProductShortcut::defaultFn());
    EXPECT_TRUE(model.canSave());
}

} // namespace
} // namespace vantro
