/*
 * Runs a minimal X session manager for tests, listening on the local ICE socket only. A serving
 * thread polls the listeners, the open connections and a wake pipe, accepts clients and feeds
 * their messages to the session management library. That library's callbacks record each client's
 * id, properties, saves and connection state in the shared SessionManagerState. The test thread
 * reads those records and sends SaveYourself or Die to connected clients, and both threads hold
 * the state's mutex while they do. ok() is true only when the constructor got as far as starting
 * the thread with a non-empty address.
 */
#include "orvytest/SessionManager.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace orvytest {

namespace {

// Host check that lets every client in; it serves both the session library and the local
// listeners.
Bool acceptAnyHost(char*)
{
    return True;
}

// The library's own handlers end the whole process when a client goes away.
void ignoreIoError(IceConn) {}
void ignoreIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}

} // namespace

// Every call into the ICE and session management libraries, from the serving thread and from the test's,
// is made under `mutex`: the libraries keep state of their own that is not guarded.
struct SessionManagerState {
    mutable std::mutex mutex;
    std::vector<IceListenObj> listeners; // the local ones, which alone are served
    // Every listener ICE opened, local or not, kept so the destructor can free the whole set.
    IceListenObj* allListeners = nullptr;
    int allListenerCount = 0;
    std::string address;
    bool sendFirstSave = true;
    std::map<SmsConn, SessionManager::Client> clients;
    std::vector<SmsConn> order; // registration order, for clients()
    std::vector<IceConn> connections;
    int wake[2] = { -1, -1 };
    std::thread thread;

    SessionManager::Client* clientOf(SmsConn connection)
    {
        auto it = clients.find(connection);
        return it == clients.end() ? nullptr : &it->second;
    }

    void serve();
    void accept(IceListenObj listener);
    void process(IceConn connection);
    void close(IceConn connection);
};

namespace {

SessionManagerState* stateOf(SmPointer data)
{
    return static_cast<SessionManagerState*>(data);
}

// Accepts a fresh client, or a returning one whose previous id matches an id already recorded.
// Anything else gets 0, which refuses registration. previousId is freed on every path, and a
// returning client still receives a newly generated id.
Status registerClient(SmsConn connection, SmPointer data, char* previousId)
{
    auto* state = stateOf(data);
    // Only ids this manager gave out come back: a restored client of another session starts afresh.
    bool known = !previousId;
    for (const auto& [_, client] : state->clients) {
        if (previousId && client.id == previousId)
            known = true;
    }
    std::free(previousId);
    if (!known)
        return 0;
    char* id = SmsGenerateClientID(connection);
    if (!id)
        return 0;
    // operator[] creates the record, and order gains the connection so clients() and the
    // broadcasts visit clients in registration order.
    state->clients[connection].id = id;
    state->order.push_back(connection);
    SmsRegisterClientReply(connection, id);
    std::free(id);
    // The protocol's first save of a new client, which desktops send too.
    if (state->sendFirstSave)
        SmsSaveYourself(connection, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

// Grants every interaction request at once, so a client never waits for its turn.
void interactRequest(SmsConn connection, SmPointer, int)
{
    SmsInteract(connection);
}

void interactDone(SmsConn, SmPointer, Bool) {}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn connection, SmPointer)
{
    SmsSaveYourselfPhase2(connection);
}

void saveYourselfDone(SmsConn connection, SmPointer data, Bool)
{
    if (auto* client = stateOf(data)->clientOf(connection))
        ++client->savesDone;
}

void closeConnection(SmsConn connection, SmPointer data, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    auto* state = stateOf(data);
    if (auto* client = state->clientOf(connection))
        client->connected = false;
    // The ICE connection is read before SmsCleanUp, which frees the SmsConn.
    IceConn ice = SmsGetIceConnection(connection);
    SmsCleanUp(connection);
    state->close(ice);
}

// Replaces each named property's values with the new ones, copying bytes by length so embedded
// zeros survive. Every property and the array are freed even when the connection is unknown.
void setProperties(SmsConn connection, SmPointer data, int count, SmProp** properties)
{
    auto* client = stateOf(data)->clientOf(connection);
    for (int i = 0; i < count; ++i) {
        if (client) {
            auto& values = client->properties[properties[i]->name];
            values.clear();
            for (int v = 0; v < properties[i]->num_vals; ++v)
                values.emplace_back(static_cast<const char*>(properties[i]->vals[v].value),
                    static_cast<size_t>(properties[i]->vals[v].length));
        }
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void deleteProperties(SmsConn connection, SmPointer data, int count, char** names)
{
    auto* client = stateOf(data)->clientOf(connection);
    for (int i = 0; i < count; ++i) {
        if (client)
            client->properties.erase(names[i]);
        std::free(names[i]);
    }
    std::free(names);
}

void getProperties(SmsConn connection, SmPointer)
{
    SmsReturnProperties(connection, 0, nullptr);
}

// Called for each new client connection: it enables every callback below and hands each one the
// state pointer as its data.
Status newClient(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    callbacks->register_client = { registerClient, data };
    callbacks->interact_request = { interactRequest, data };
    callbacks->interact_done = { interactDone, data };
    callbacks->save_yourself_request = { saveYourselfRequest, data };
    callbacks->save_yourself_phase2_request = { saveYourselfPhase2Request, data };
    callbacks->save_yourself_done = { saveYourselfDone, data };
    callbacks->close_connection = { closeConnection, data };
    callbacks->set_properties = { setProperties, data };
    callbacks->delete_properties = { deleteProperties, data };
    callbacks->get_properties = { getProperties, data };
    return 1;
}

} // namespace

void SessionManagerState::serve()
{
    while (true) {
        // The wake pipe is always entry 0, so its events can be told apart from those of listeners
        // and connections.
        std::vector<pollfd> watched { { wake[0], POLLIN, 0 } };
        {
            std::lock_guard lock(mutex);
            for (IceListenObj listener : listeners)
                watched.push_back({ IceGetListenConnectionNumber(listener), POLLIN, 0 });
            for (IceConn connection : connections)
                watched.push_back({ IceConnectionNumber(connection), POLLIN, 0 });
        }
        // poll runs without the lock so the test thread can call in meanwhile. An error such as an
        // interrupted call just rebuilds the list and polls again.
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents)
            return;
        // Callbacks run inside IceProcessMessages under this lock, which is why none of them locks
        // the mutex itself.
        std::lock_guard lock(mutex);
        for (size_t i = 1; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            for (IceListenObj listener : listeners) {
                if (IceGetListenConnectionNumber(listener) == watched[i].fd)
                    accept(listener);
            }
            // This loop iterates a copy because process may close the connection and erase it from
            // connections.
            for (IceConn connection : std::vector<IceConn>(connections)) {
                if (IceConnectionNumber(connection) == watched[i].fd)
                    process(connection);
            }
        }
    }
}

void SessionManagerState::accept(IceListenObj listener)
{
    IceAcceptStatus status;
    if (IceConn connection = IceAcceptConnection(listener, &status))
        connections.push_back(connection);
}

void SessionManagerState::process(IceConn connection)
{
    const IceProcessMessagesStatus processed = IceProcessMessages(connection, nullptr, nullptr);
    const IceConnectStatus status = IceConnectionStatus(connection);
    // On a read failure or a refused connection, every still-connected client on it is cleaned up
    // before the connection itself is closed.
    if (processed == IceProcessMessagesIOError || status == IceConnectRejected || status == IceConnectIOError) {
        for (auto& [sms, client] : clients) {
            if (client.connected && SmsGetIceConnection(sms) == connection) {
                client.connected = false;
                SmsCleanUp(sms);
            }
        }
        close(connection);
    }
}

void SessionManagerState::close(IceConn connection)
{
    std::erase(connections, connection);
    // Turning off shutdown negotiation makes IceCloseConnection close at once rather than
    // negotiate with the peer.
    IceSetShutdownNegotiation(connection, False);
    IceCloseConnection(connection);
}

SessionManager::SessionManager(FirstSave firstSave)
    : state_(std::make_unique<SessionManagerState>())
{
    state_->sendFirstSave = firstSave == FirstSave::sent;
    // The handlers are installed before any ICE work, so no later failure reaches the library's
    // default handlers.
    IceSetIOErrorHandler(ignoreIoError);
    IceSetErrorHandler(ignoreIceError);
    char error[256] = {};
    // A failed initialisation or listen returns before the thread starts, which leaves ok() false.
    if (!SmsInitialize("orvytest", "1.0", newClient, state_.get(), acceptAnyHost, sizeof error, error))
        return;
    if (!IceListenForConnections(&state_->allListenerCount, &state_->allListeners, sizeof error, error))
        return;
    // Only the local socket: the fixture asks no client for credentials.
    for (int i = 0; i < state_->allListenerCount; ++i) {
        char* name = IceGetListenConnectionString(state_->allListeners[i]);
        // Only listeners whose connection string starts with local/ are kept and served; the rest
        // stay in allListeners only to be freed.
        if (name && std::strncmp(name, "local/", 6) == 0) {
            IceSetHostBasedAuthProc(state_->allListeners[i], acceptAnyHost);
            state_->listeners.push_back(state_->allListeners[i]);
        }
        std::free(name);
    }
    if (state_->listeners.empty() || ::pipe(state_->wake) != 0)
        return;
    // The composed network ids of the local listeners form the address a client connects to; an
    // empty result leaves ok() false.
    char* ids = IceComposeNetworkIdList(int(state_->listeners.size()), state_->listeners.data());
    state_->address = ids ? ids : "";
    std::free(ids);
    // The thread gets a raw pointer; state_ outlives it because the destructor joins before
    // anything is freed.
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

SessionManager::~SessionManager()
{
    if (state_->thread.joinable()) {
        (void)::write(state_->wake[1], "x", 1);
        state_->thread.join();
    }
    for (int fd : state_->wake) {
        if (fd >= 0)
            ::close(fd);
    }
    for (auto& [connection, client] : state_->clients) {
        if (client.connected)
            SmsCleanUp(connection);
    }
    // close erases the connection it is given, so taking back() each time empties the list.
    while (!state_->connections.empty())
        state_->close(state_->connections.back());
    if (state_->allListeners)
        IceFreeListenObjs(state_->allListenerCount, state_->allListeners);
}

bool SessionManager::ok() const
{
    return state_->thread.joinable() && !state_->address.empty();
}

const std::string& SessionManager::address() const
{
    return state_->address;
}

std::vector<SessionManager::Client> SessionManager::clients() const
{
    std::lock_guard lock(state_->mutex);
    std::vector<Client> clients;
    for (SmsConn connection : state_->order)
        clients.push_back(state_->clients.at(connection));
    return clients;
}

void SessionManager::saveYourself(int saveType, bool shutdown, int interactStyle)
{
    std::lock_guard lock(state_->mutex);
    for (SmsConn connection : state_->order) {
        if (state_->clients[connection].connected)
            SmsSaveYourself(connection, saveType, shutdown ? True : False, interactStyle, False);
    }
}

void SessionManager::die()
{
    std::lock_guard lock(state_->mutex);
    for (SmsConn connection : state_->order) {
        if (state_->clients[connection].connected)
            SmsDie(connection);
    }
}

} // namespace orvytest
