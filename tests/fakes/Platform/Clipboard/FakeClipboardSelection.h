#pragma once

#include "Platform/Clipboard/ClipboardSelection.h"
#include "support/Gate.h"

#include <QList>

#include <deque>
#include <optional>

namespace vantro::test {

// A clipboard in memory. read() answers the contents, or nothing when `readFails`; it can be
// held at a gate like a slow owner. Each own() starts a new ownership that lasts until
// someone copies (copyFromElsewhere) or it is released. fetched() waits until the test
// answers it (answerFetch), or answers at once from `fetchAnswers`; noticed() answers at
// once unless `noticeGate` is closed.
class FakeClipboardSelection final : public ClipboardSelection {
public:
    QCoro::Task<std::optional<ClipboardContents>> read() override
    {
        ++readCount;
        co_await readGate.wait();
        if (readFails)
            co_return std::nullopt;
        // A copy: co_return moves from whatever lvalue it is given, members included.
        ClipboardContents copy = contents;
        co_return copy;
    }

    std::optional<qint64> own(
        ClipboardContents offered, std::optional<ClipboardDelivery> forDelivery = std::nullopt) override
    {
        ownings.append(offered);
        if (failingOwns > 0) {
            --failingOwns;
            return std::nullopt;
        }
        contents = std::move(offered);
        delivery = std::move(forDelivery);
        ownedSerial = ++serial;
        return serial;
    }

    bool owns(qint64 s) override { return ownedSerial == s; }

    // Held at `noticeGate` (open unless a test closes it), like a target slow to look.
    QCoro::Task<bool> noticed(qint64 s, std::chrono::milliseconds bound) override
    {
        noticeBounds.append(bound);
        co_await noticeGate.wait();
        co_return owns(s);
    }

    QCoro::Task<bool> fetched(qint64 s, std::chrono::milliseconds bound) override
    {
        fetchBounds.append(bound);
        if (!fetchAnswers.empty()) {
            const bool answer = fetchAnswers.front();
            fetchAnswers.pop_front();
            co_return answer&& owns(s);
        }
        co_await fetchGate.wait();
        co_return fetchAnswer&& owns(s);
    }

    void release(qint64 s) override
    {
        if (!owns(s))
            return;
        ++releaseCount;
        contents.clear();
        delivery.reset();
        ownedSerial.reset();
    }

    std::optional<quint32> ownerWindow() const override { return window; }
    int foreignFetches(qint64 s) const override { return ownedSerial == s ? foreignFetchCount : 0; }

    // Another application copies: its content replaces ours and our ownership ends.
    void copyFromElsewhere(ClipboardContents copied)
    {
        contents = std::move(copied);
        delivery.reset();
        ownedSerial.reset();
    }

    // Ends the pending fetched() wait with `answer`.
    void answerFetch(bool answer)
    {
        fetchAnswer = answer;
        fetchGate.releaseOne();
    }

    ClipboardContents contents;
    // What the current ownership counts as its delivery; none for the user's own content.
    std::optional<ClipboardDelivery> delivery;
    // The owner answers nothing (hung, or delivers none of its forms).
    bool readFails = false;
    Gate readGate;
    Gate fetchGate;
    Gate noticeGate;
    QList<std::chrono::milliseconds> noticeBounds;
    bool fetchAnswer = false;
    std::deque<bool> fetchAnswers;
    QList<std::chrono::milliseconds> fetchBounds;
    QList<ClipboardContents> ownings;
    std::optional<qint64> ownedSerial;
    qint64 serial = 0;
    int failingOwns = 0;
    int readCount = 0;
    int releaseCount = 0;
    // The window our ownerships go by, and how many fetches by outsiders the current one had.
    std::optional<quint32> window = 0x2a00001;
    int foreignFetchCount = 0;

    FakeClipboardSelection()
    {
        readGate.open();
        noticeGate.open();
    }
};

} // namespace vantro::test
