#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvytest {

struct SessionManagerState;

// An X session manager of the test's own (X session management over ICE, as a desktop's session manager
// speaks it), listening on a local socket only: programs started with SESSION_MANAGER = address() register
// with it. It answers a new client's registration with the first save the protocol asks for, as desktops do
// (unless told not to, as a manager may fail to), keeps the properties each client sets, and sends further
// saves and Die when asked. It accepts any local client without authentication: a test's
// fixture only.
class SessionManager {
public:
    struct Client {
        std::string id;
        // Each property's values, as the bytes the client sent.
        std::map<std::string, std::vector<std::string>> properties;
        int savesDone = 0; // SaveYourselfDone messages received
        bool connected = true;
    };

    enum class FirstSave { sent, notSent };

    explicit SessionManager(FirstSave firstSave = FirstSave::sent);
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    bool ok() const;
    // The value of SESSION_MANAGER for the programs that are to register.
    const std::string& address() const;
    // The registered clients, as they stand now.
    std::vector<Client> clients() const;

    // A save of every connected client, with the protocol's save type and interaction style (SM.h), as a
    // session manager sends at a logout or a restart (shutdown) or at a checkpoint.
    void saveYourself(int saveType, bool shutdown, int interactStyle);
    // The end of the session: every connected client is to end.
    void die();

private:
    std::unique_ptr<SessionManagerState> state_;
};

} // namespace orvytest
