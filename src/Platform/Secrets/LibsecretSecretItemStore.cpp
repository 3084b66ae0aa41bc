#include "Platform/Secrets/LibsecretSecretItemStore.h"

#include "Platform/Secrets/GLibContextThread.h"
#include "Platform/Secrets/LibsecretFunctions.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Support/Task.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vantro {

namespace {

using Code = SecretStoreError::Code;

// One operation's schema and key, shared with the GLib thread.
class Request {
public:
    Request(QByteArray schemaName, const SecretItemKey& key)
        : m_schemaName(std::move(schemaName))
        , m_service(key.service.toUtf8())
        , m_account(key.account.toUtf8())
        , m_schema {
            m_schemaName.constData(),
            // Items are matched on "service" and "account" alone: an item any client wrote
            // with the same pair is this item.
            SECRET_SCHEMA_DONT_MATCH_NAME,
            {
                { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
            },
            0,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
        }
    {
    }

    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    const SecretSchema* schema() const { return &m_schema; }
    const QByteArray& schemaName() const { return m_schemaName; }

    // A new table the caller unrefs.
    GHashTable* attributes() const
    {
        return libsecret().secret_attributes_build(
            &m_schema, "service", m_service.constData(), "account", m_account.constData(), nullptr);
    }

private:
    const QByteArray m_schemaName;
    const QByteArray m_service;
    const QByteArray m_account;
    const SecretSchema m_schema;
};

// One operation in flight, shared by the coroutine on the main thread and the libsecret
// calls on the GLib thread. The GLib thread settles it once; the main thread abandons it when
// it stops waiting (cancelled, store destroyed, deadline), after which its outcome is dropped.
template <typename T> class Call {
public:
    using Value = typename detail::TaskState<T>::Value;

    Call()
        : state(std::make_shared<detail::TaskState<T>>())
    {
    }

    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Never cancelled, on purpose: cancelling a libsecret call that waits for an unlock
    // prompt dismisses the prompt, and gnome-keyring 42 aborts when a prompt is dismissed
    // while it is still opening. An abandoned call runs on until the prompt is answered or
    // closed, and its outcome is dropped.
    GCancellable* const cancellable = nullptr;
    const std::shared_ptr<detail::TaskState<T>> state;
    std::atomic<bool> abandoned = false;

    // GLib thread.
    void succeed(Value value)
    {
        settle([state = state, value = std::move(value)] { state->finish(value); });
    }
    void fail(Code code)
    {
        settle([state = state, code] { state->fail(std::make_exception_ptr(SecretStoreError(code))); });
    }

private:
    void settle(std::function<void()> outcome)
    {
        if (std::exchange(m_settled, true) || abandoned || !QCoreApplication::instance())
            return;
        detail::postToMainThread([state = state, outcome = std::move(outcome)] {
            if (!state->isFinished())
                outcome();
        });
    }

    bool m_settled = false; // GLib thread only
};

template <typename T> using CallPointer = std::shared_ptr<Call<T>>;

Code codeOf(const GError* error)
{
    const LibsecretFunctions& functions = libsecret();
    if (error->domain == functions.secret_error_get_quark())
        return error->code == SECRET_ERROR_IS_LOCKED ? Code::locked : Code::failed;
    if (error->domain == functions.g_dbus_error_quark()) {
        switch (error->code) {
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return Code::denied;
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            return Code::unavailable;
        default:
            return Code::failed;
        }
    }
    if (error->domain == functions.g_io_error_quark()) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND:
        case G_IO_ERROR_CLOSED:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_DBUS_ERROR:
            return Code::unavailable;
        case G_IO_ERROR_PERMISSION_DENIED:
            return Code::denied;
        case G_IO_ERROR_CANCELLED:
            // The unlock prompt was dismissed, or could not be shown.
            return Code::locked;
        default:
            return Code::failed;
        }
    }
    return Code::failed;
}

Code takeCode(GError* error)
{
    const Code code = codeOf(error);
    g_error_free(error);
    return code;
}

// libsecret's callbacks carry a heap-allocated continuation, run once and freed.
using Continuation = std::function<void(GAsyncResult*)>;

void resume(GObject*, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<Continuation> next(static_cast<Continuation*>(data));
    (*next)(result);
}

gpointer continuation(Continuation next)
{
    return new Continuation(std::move(next));
}

// References to items kept between two calls.
struct ItemReferences {
    std::vector<SecretItem*> items;

    ItemReferences() = default;
    ItemReferences(const ItemReferences&) = delete;
    ItemReferences& operator=(const ItemReferences&) = delete;
    ~ItemReferences()
    {
        for (SecretItem* item : items)
            libsecret().g_object_unref(item);
    }
};

// Every item with the request's key, locked ones included (their attributes stay readable
// while their secrets do not). `then` gets the list, which is freed after it returns.
template <typename T>
void searchItems(
    CallPointer<T> call, std::shared_ptr<const Request> request, std::function<void(GList*)> then)
{
    GHashTable* attributes = request->attributes();
    Continuation next = [call, then = std::move(then)](GAsyncResult* result) {
        GError* error = nullptr;
        GList* items = libsecret().secret_password_search_finish(result, &error);
        if (error) {
            call->fail(takeCode(error));
            return;
        }
        then(items);
        g_list_free_full(items, libsecret().g_object_unref);
    };
    libsecret().secret_password_searchv(request->schema(), attributes, SECRET_SEARCH_ALL, call->cancellable,
        &resume, continuation(std::move(next)));
    g_hash_table_unref(attributes);
}

void startLoad(CallPointer<std::optional<QByteArray>> call, std::shared_ptr<const Request> request)
{
    GHashTable* attributes = request->attributes();
    Continuation next = [call, request](GAsyncResult* result) {
        GError* error = nullptr;
        SecretValue* value = libsecret().secret_password_lookup_binary_finish(result, &error);
        if (error) {
            call->fail(takeCode(error));
            return;
        }
        if (!value) {
            // A locked item that could not be unlocked is not "nothing stored".
            searchItems<std::optional<QByteArray>>(call, request, [call](GList* items) {
                if (items)
                    call->fail(Code::locked);
                else
                    call->succeed(std::nullopt);
            });
            return;
        }
        gsize length = 0;
        const gchar* bytes = libsecret().secret_value_get(value, &length);
        std::optional<QByteArray> data;
        if (bytes)
            data = QByteArray(bytes, static_cast<qsizetype>(length));
        libsecret().secret_value_unref(value);
        if (!data) {
            call->fail(Code::unexpectedData);
            return;
        }
        call->succeed(std::move(data));
    };
    libsecret().secret_password_lookupv(
        request->schema(), attributes, call->cancellable, &resume, continuation(std::move(next)));
    g_hash_table_unref(attributes);
}

void deleteEach(CallPointer<void> call, std::shared_ptr<ItemReferences> items, std::size_t index)
{
    if (index == items->items.size()) {
        call->succeed({});
        return;
    }
    Continuation next = [call, items, index](GAsyncResult* result) {
        GError* error = nullptr;
        libsecret().secret_item_delete_finish(items->items[index], result, &error);
        if (error) {
            call->fail(takeCode(error));
            return;
        }
        deleteEach(call, items, index + 1);
    };
    libsecret().secret_item_delete(
        items->items[index], call->cancellable, &resume, continuation(std::move(next)));
}

// The Secret Service replaces an item only when every attribute matches, the schema name
// included. An item with the same service and account written under another schema (by an
// older build, or another tool) would stay beside ours; one secret per key means removing it
// once ours is written.
void removeForeignItems(CallPointer<void> call, std::shared_ptr<const Request> request)
{
    searchItems<void>(call, request, [call, request](GList* items) {
        auto foreign = std::make_shared<ItemReferences>();
        const LibsecretFunctions& functions = libsecret();
        for (GList* entry = items; entry; entry = entry->next) {
            if (!functions.g_type_check_instance_is_a(
                    static_cast<GTypeInstance*>(entry->data), functions.secret_item_get_type()))
                continue;
            auto* item = static_cast<SecretItem*>(entry->data);
            GHashTable* attributes = functions.secret_item_get_attributes(item);
            const auto* schemaName = static_cast<const char*>(g_hash_table_lookup(attributes, "xdg:schema"));
            const bool ours = schemaName && request->schemaName() == schemaName;
            g_hash_table_unref(attributes);
            if (!ours)
                foreign->items.push_back(static_cast<SecretItem*>((functions.g_object_ref)(item)));
        }
        deleteEach(call, foreign, 0);
    });
}

void startReplace(CallPointer<void> call, std::shared_ptr<const Request> request, SecretItemContent content)
{
    // libsecret copies the secret into memory of its own.
    SecretValue* value = libsecret().secret_value_new(
        content.secret.constData(), content.secret.size(), content.contentType.constData());
    GHashTable* attributes = request->attributes();
    const QByteArray label = content.label.toUtf8();
    Continuation next = [call, request](GAsyncResult* result) {
        GError* error = nullptr;
        libsecret().secret_password_store_finish(result, &error);
        if (error) {
            call->fail(takeCode(error));
            return;
        }
        removeForeignItems(call, request);
    };
    // Replaces the secret of an item with the same attributes, or adds one.
    libsecret().secret_password_storev_binary(request->schema(), attributes, SECRET_COLLECTION_DEFAULT,
        label.constData(), value, call->cancellable, &resume, continuation(std::move(next)));
    libsecret().secret_value_unref(value);
    g_hash_table_unref(attributes);
}

void startRemove(CallPointer<void> call, std::shared_ptr<const Request> request)
{
    GHashTable* attributes = request->attributes();
    Continuation next = [call, request](GAsyncResult* result) {
        GError* error = nullptr;
        // FALSE without an error: there was nothing to delete.
        libsecret().secret_password_clear_finish(result, &error);
        if (error) {
            call->fail(takeCode(error));
            return;
        }
        // Locked items are skipped without an error; a deletion that left one behind failed.
        searchItems<void>(call, request, [call](GList* items) {
            if (items)
                call->fail(Code::locked);
            else
                call->succeed({});
        });
    };
    libsecret().secret_password_clearv(
        request->schema(), attributes, call->cancellable, &resume, continuation(std::move(next)));
    g_hash_table_unref(attributes);
}

// Starts `start` on the GLib thread and waits for its outcome, for the caller's stop, for
// the store's destruction or for the deadline, whichever comes first. Touches nothing of the
// store, which may be gone by the time this resumes.
template <typename T>
QCoro::Task<T> run(std::function<void(CallPointer<T>)> start, std::chrono::milliseconds deadline,
    std::stop_token callerToken, std::stop_token storeToken)
{
    throwIfCancelled(callerToken);
    throwIfCancelled(storeToken);
    auto call = std::make_shared<Call<T>>();

    // Stops when the wait ends early, for whatever reason; the call is then abandoned.
    std::stop_source ended;
    bool timedOut = false;
    const std::stop_callback onEnded(ended.get_token(), [call] { call->abandoned = true; });
    const std::stop_callback onCallerStop(callerToken, [&ended] { ended.request_stop(); });
    const std::stop_callback onStoreStop(storeToken, [&ended] { ended.request_stop(); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&timedOut, &ended] {
        timedOut = true;
        ended.request_stop();
    });
    timer.start(deadline);

    GLibContextThread::shared().invoke([call, start = std::move(start)] {
        // libsecret is loaded here, off the GUI thread, by the first operation. Without it no
        // store can be reached.
        if (LibsecretFunctions::get() == nullptr) {
            call->fail(Code::unavailable);
            return;
        }
        start(call);
    });
    try {
        co_await call->state->wait(ended.get_token());
    } catch (const CancellationError&) {
        if (timedOut && !callerToken.stop_requested() && !storeToken.stop_requested())
            throw SecretStoreError(Code::locked);
        throw;
    }
    co_return call->state->get();
}

} // namespace

LibsecretSecretItemStore::LibsecretSecretItemStore(QByteArray schemaName, std::chrono::milliseconds deadline)
    : m_schemaName(std::move(schemaName))
    , m_deadline(deadline)
{
}

LibsecretSecretItemStore::~LibsecretSecretItemStore()
{
    m_stop.request_stop();
}

QCoro::Task<std::optional<QByteArray>> LibsecretSecretItemStore::load(
    SecretItemKey key, std::stop_token token)
{
    auto request = std::make_shared<const Request>(m_schemaName, key);
    std::function<void(CallPointer<std::optional<QByteArray>>)> start
        = [request](CallPointer<std::optional<QByteArray>> call) { startLoad(std::move(call), request); };
    return run<std::optional<QByteArray>>(std::move(start), m_deadline, std::move(token), m_stop.get_token());
}

QCoro::Task<> LibsecretSecretItemStore::replace(
    SecretItemKey key, SecretItemContent content, std::stop_token token)
{
    auto request = std::make_shared<const Request>(m_schemaName, key);
    std::function<void(CallPointer<void>)> start
        = [request, content = std::move(content)](
              CallPointer<void> call) { startReplace(std::move(call), request, content); };
    return run<void>(std::move(start), m_deadline, std::move(token), m_stop.get_token());
}

QCoro::Task<> LibsecretSecretItemStore::remove(SecretItemKey key, std::stop_token token)
{
    auto request = std::make_shared<const Request>(m_schemaName, key);
    std::function<void(CallPointer<void>)> start
        = [request](CallPointer<void> call) { startRemove(std::move(call), request); };
    return run<void>(std::move(start), m_deadline, std::move(token), m_stop.get_token());
}

} // namespace vantro
