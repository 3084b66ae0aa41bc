#pragma once

#include "Support/CancellationError.h"
#include "Support/Suspension.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <concepts>
#include <memory>
#include <optional>
#include <stop_token>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vantro {

namespace detail {

// Qt gives signals that only the class itself may emit a trailing argument of the private,
// empty type `QPrivateSignal`; it is no value of the signal.
template <typename... Args>
constexpr std::size_t signalValueCount()
{
    if constexpr (sizeof...(Args) == 0) {
        return 0;
    } else {
        using Last = std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>;
        constexpr bool privateTag = std::is_class_v<std::decay_t<Last>> && std::is_empty_v<std::decay_t<Last>>;
        return sizeof...(Args) - (privateTag ? 1 : 0);
    }
}

template <typename Indices, typename... Args>
struct SignalValueTuple;

template <std::size_t... Indices, typename... Args>
struct SignalValueTuple<std::index_sequence<Indices...>, Args...> {
    using type = std::tuple<std::decay_t<std::tuple_element_t<Indices, std::tuple<Args...>>>...>;
};

// No value: void; one: that value; more: a tuple.
template <typename Tuple>
struct SignalResult {
    using type = Tuple;
};

template <>
struct SignalResult<std::tuple<>> {
    using type = void;
};

template <typename Value>
struct SignalResult<std::tuple<Value>> {
    using type = Value;
};

template <typename... Args>
struct SignalValue {
    static constexpr std::size_t count = signalValueCount<Args...>();
    using Tuple = typename SignalValueTuple<std::make_index_sequence<count>, Args...>::type;
    using type = typename SignalResult<Tuple>::type;
};

template <typename Class, typename... Args>
class SignalWait {
public:
    using Tuple = typename SignalValue<Args...>::Tuple;
    using Signal = void (Class::*)(Args...);

    SignalWait(Class* sender, Signal signal, std::stop_token token)
        : m_state(std::make_shared<State>())
        , m_sender(sender)
        , m_signal(signal)
        , m_token(std::move(token))
    {
    }

    SignalWait(SignalWait&&) = default;
    SignalWait& operator=(SignalWait&&) = delete;

    ~SignalWait()
    {
        if (m_state)
            m_state->disconnect();
    }

    bool await_ready() const { return m_token.stop_requested() || !m_sender; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        Q_ASSERT(isMainThread());
        m_state->suspension = std::make_shared<Suspension>(handle);
        connect();
        m_stop = resumeLaterOnStop(m_token, m_state->suspension);
    }

    Tuple await_resume()
    {
        m_stop.reset();
        m_state->disconnect();
        throwIfCancelled(m_token);
        if (!m_state->values) // the sender was destroyed before it emitted
            throw CancellationError();
        return std::move(*m_state->values);
    }

private:
    struct State {
        std::shared_ptr<Suspension> suspension;
        std::atomic<bool> ended { false };
        std::optional<Tuple> values;
        QMetaObject::Connection emitted;
        QMetaObject::Connection destroyed;

        void disconnect()
        {
            QObject::disconnect(emitted);
            QObject::disconnect(destroyed);
        }
    };

    void connect()
    {
        // Connections without a context object are direct: the emitter's thread records the first emission and queues the
        // resume, so the waiter never runs inside the emitter.
        const auto state = m_state;
        state->emitted = QObject::connect(
            m_sender.data(), m_signal, [state](const auto&... arguments) {
                if (state->ended.exchange(true))
                    return;
                state->values.emplace(firstValues(std::forward_as_tuple(arguments...)));
                Suspension::resumeLater(state->suspension);
            });
        state->destroyed = QObject::connect(
            m_sender.data(), &QObject::destroyed, [state] {
                if (state->ended.exchange(true))
                    return;
                Suspension::resumeLater(state->suspension);
            });
    }

    template <typename Arguments>
    static Tuple firstValues(const Arguments& arguments)
    {
        return [&]<std::size_t... Indices>(std::index_sequence<Indices...>) {
            return Tuple(std::get<Indices>(arguments)...);
        }(std::make_index_sequence<std::tuple_size_v<Tuple>>());
    }

    std::shared_ptr<State> m_state;
    QPointer<Class> m_sender;
    Signal m_signal;
    std::stop_token m_token;
    std::unique_ptr<StopRegistration> m_stop;
};

} // namespace detail

// Waits for `sender` to emit `signal` and returns the signal's arguments (nothing, the one
// value, or a std::tuple of them). Unlike qCoro(sender, &Signal), it takes a stop token and
// ends when the sender dies: throws CancellationError when `token` stops first or when
// `sender` is (or gets) destroyed before emitting. The first emission counts, from any thread;
// the waiter resumes at the next turn of the main thread's event loop. Main thread only.
//
//     const bool connected = co_await awaitSignal(socket, &Socket::stateChanged, token);
template <typename Object, typename Class, typename... Args>
    requires std::derived_from<Object, Class> && std::derived_from<Class, QObject>
QCoro::Task<typename detail::SignalValue<Args...>::type> awaitSignal(Object* sender, void (Class::*signal)(Args...),
                                                                    std::stop_token token = {})
{
    auto values = co_await detail::SignalWait<Class, Args...>(sender, signal, std::move(token));
    using Result = typename detail::SignalValue<Args...>::type;
    if constexpr (std::is_void_v<Result>)
        co_return;
    else if constexpr (detail::SignalValue<Args...>::count == 1)
        co_return std::move(std::get<0>(values));
    else
        co_return std::move(values);
}

} // namespace vantro
