#pragma once

#include "Support/CancellationError.h"
#include "Support/SecureZero.h"
#include "Support/Suspension.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace vantro {

// What an AsyncChannel does by default with an item nobody will take: byte arrays (the
// channel's audio frames) are zeroed; anything else is simply destroyed.
template <typename T> void discardChannelItem(T&) { }
inline void discardChannelItem(QByteArray& item)
{
    secureZero(item);
}

// A bounded stream of items from any number of producers (any thread) to one consumer
// coroutine on the main thread.
//
// Producers offer() items; the channel keeps the oldest `capacity` items the consumer has not
// taken yet and refuses newer ones (dropped) — a consumer blocked in next() has already taken
// the first item that arrives. The stream ends once:
//   - a producer calls finish(), optionally with an error: items already accepted are still
//     delivered, then next() returns std::nullopt, or rethrows the error;
//   - the consumer stops reading: cancel(), or a next() ended by its stop token. Items not yet
//     taken are discarded at once.
// After the end every offer() answers terminated, so a producer learns that nobody reads.
//
// Every item that does not reach the consumer (refused by offer(), dropped by cancel(), left
// in the channel when it is destroyed) goes through the channel's discard function before
// it is destroyed: by default discardChannelItem(), which zeroes byte arrays.
//
// Share it between producers and consumer through a std::shared_ptr (the consumer's wake-up
// is queued to the main thread and keeps its own reference):
//
//     auto channel = std::make_shared<AsyncChannel<Frame>>(16);
//     // producer, any thread
//     if (channel->offer(std::move(frame)) != AsyncChannel<Frame>::OfferResult::accepted) ...
//     // consumer, a coroutine on the main thread
//     while (auto frame = co_await channel->next(token)) ...
template <typename T> class AsyncChannel {
public:
    enum class OfferResult {
        accepted, // queued for the consumer
        dropped, // `capacity` items already wait; this one was not taken
        terminated, // the stream has ended; this one was not taken
    };

    using Discard = std::function<void(T&)>;

    explicit AsyncChannel(
        std::size_t capacity, Discard discard = [](T& item) { discardChannelItem(item); })
        : m_capacity(capacity)
        , m_discard(std::move(discard))
    {
    }

    AsyncChannel(const AsyncChannel&) = delete;
    AsyncChannel& operator=(const AsyncChannel&) = delete;

    ~AsyncChannel()
    {
        for (T& item : m_items)
            m_discard(item);
    }

    // Any thread. A refused item is discarded.
    OfferResult offer(T item)
    {
        std::shared_ptr<detail::Suspension> consumer;
        {
            std::unique_lock lock(m_mutex);
            if (m_ended || untakenCount() >= m_capacity) {
                const OfferResult refused = m_ended ? OfferResult::terminated : OfferResult::dropped;
                lock.unlock();
                m_discard(item);
                return refused;
            }
            m_items.push_back(std::move(item));
            consumer = takeConsumerToWake();
        }
        if (consumer)
            detail::Suspension::resumeLater(consumer);
        return OfferResult::accepted;
    }

    // Ends the stream after the items already accepted. Any thread; only the first end counts.
    void finish(std::exception_ptr error = nullptr)
    {
        std::shared_ptr<detail::Suspension> consumer;
        {
            std::lock_guard lock(m_mutex);
            if (m_ended)
                return;
            m_ended = true;
            m_error = std::move(error);
            consumer = takeConsumerToWake();
        }
        if (consumer)
            detail::Suspension::resumeLater(consumer);
    }

    // The consumer stops reading: items not yet taken are discarded, later offers answer
    // terminated, and a next() still waiting ends with CancellationError. Any thread.
    void cancel()
    {
        std::deque<T> discarded;
        std::shared_ptr<detail::Suspension> consumer;
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
            if (!m_ended) {
                m_ended = true;
                m_error = nullptr;
            }
            discarded.swap(m_items);
            consumer = takeConsumerToWake();
        }
        for (T& item : discarded)
            m_discard(item);
        if (consumer)
            detail::Suspension::resumeLater(consumer);
    }

    // Whether the stream has ended (finished or cancelled); items may still wait after finish().
    bool isEnded() const
    {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }

    // Items accepted and not yet taken.
    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

    class NextAwaiter;

    // The next item, or std::nullopt once the stream finished normally; rethrows the error the
    // stream finished with. When `token` stops first (or cancel() was called), throws
    // CancellationError and the consumer is considered to have stopped reading (as cancel()).
    // One consumer: at most one next() may wait at a time. Main thread only; the channel must
    // outlive the wait (hold it by std::shared_ptr).
    NextAwaiter next(std::stop_token token = {}) { return NextAwaiter(*this, std::move(token)); }

    class NextAwaiter {
    public:
        NextAwaiter(AsyncChannel& channel, std::stop_token token)
            : m_channel(channel)
            , m_token(std::move(token))
        {
        }

        bool await_ready() const
        {
            if (m_token.stop_requested())
                return true;
            std::lock_guard lock(m_channel.m_mutex);
            return !m_channel.m_items.empty() || m_channel.m_ended;
        }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            Q_ASSERT(detail::isMainThread());
            auto suspension = std::make_shared<detail::Suspension>(handle);
            {
                std::lock_guard lock(m_channel.m_mutex);
                // A producer may have offered or finished since await_ready().
                if (!m_channel.m_items.empty() || m_channel.m_ended)
                    return false;
                Q_ASSERT_X(!m_channel.m_consumer, "AsyncChannel::next", "one consumer at a time");
                m_channel.m_consumer = suspension;
                m_channel.m_consumerWoken = false;
            }
            m_stop = detail::resumeLaterOnStop(m_token, std::move(suspension));
            return true;
        }

        std::optional<T> await_resume()
        {
            m_stop.reset();
            std::unique_lock lock(m_channel.m_mutex);
            m_channel.m_consumer.reset();
            m_channel.m_consumerWoken = false;
            if (m_token.stop_requested() || m_channel.m_cancelled) {
                lock.unlock();
                m_channel.cancel();
                throw CancellationError();
            }
            if (!m_channel.m_items.empty()) {
                std::optional<T> item(std::move(m_channel.m_items.front()));
                m_channel.m_items.pop_front();
                return item;
            }
            Q_ASSERT(m_channel.m_ended);
            if (m_channel.m_error)
                std::rethrow_exception(m_channel.m_error);
            return std::nullopt;
        }

    private:
        AsyncChannel& m_channel;
        std::stop_token m_token;
        std::unique_ptr<detail::StopRegistration> m_stop;
    };

private:
    // Under the mutex. Items waiting minus the one a blocked consumer has already claimed.
    std::size_t untakenCount() const
    {
        const bool claimed = m_consumer && m_consumerWoken && !m_items.empty();
        return m_items.size() - (claimed ? 1 : 0);
    }

    // Under the mutex. The blocked consumer if it has not been woken yet.
    std::shared_ptr<detail::Suspension> takeConsumerToWake()
    {
        if (!m_consumer || m_consumerWoken)
            return nullptr;
        m_consumerWoken = true;
        return m_consumer;
    }

    const std::size_t m_capacity;
    const Discard m_discard;
    mutable std::mutex m_mutex;
    std::deque<T> m_items;
    bool m_ended = false;
    bool m_cancelled = false;
    std::exception_ptr m_error;
    std::shared_ptr<detail::Suspension> m_consumer; // the blocked next(), if any
    bool m_consumerWoken = false;
};

} // namespace vantro
