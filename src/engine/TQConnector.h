#pragma once
// Opening a session connection, directly or through a SOCKS4, SOCKS5 or HTTP proxy. The control
// thread opens the control connection and (in passive mode) every data connection with it.
#include <cstdint>
#include <string>

namespace tarnwick {

class TQSocket;

struct TQProxySettings {
    uint8_t Type = 0; // 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP
    std::string Host;
    uint16_t Port = 0;
    std::string User;
    std::string Password;
};

// What the connector reports; the session turns these into its events (fired on the main thread).
class TQConnectorEvents {
public:
    virtual ~TQConnectorEvents() = default;
    virtual void Connecting() {}                           // OnConnecting (control, direct only)
    virtual void Connected(bool /*ok*/, int /*result*/) {} // OnConnect
    virtual void ProxyConnecting() {}
    virtual void ProxyConnected() {}
    virtual void ProxyFailed() {}
    virtual void ProxyNegotiated(bool /*ok*/) {}
    virtual void Log(const std::string& /*line*/) {}
    virtual void SpeedClass(uint8_t /*grade*/) {}      // control connection only
    virtual void ConnectedState(bool /*connected*/) {} // the session's Connected field
};

// Grade 1-6 of the control connect time in milliseconds (0 is kept for a failed connect).
uint8_t SpeedClassFor(int64_t milliseconds);

// Connects socket to targetHost:targetPort (through the proxy when proxy.Type != 0) and runs the
// proxy handshake. Only the control connection (isControl) fires events besides log lines; an HTTP
// tunnel reports Connected like the SOCKS ones. 0 usable, -1 failed.
// Bytes that arrived after a proxy's answer are handed back to the socket (Unread).
// The new connection gets a receive timeout of 30000 ms (the proxy handshake reads under it); the
// caller sets its own afterwards. Through a proxy the socket's Host/Port keep naming the proxy, so every new
// attempt tunnels to the target again.
int OpenSessionConnection(TQSocket& socket, const std::string& targetHost, uint16_t targetPort,
                          const TQProxySettings& proxy, bool isControl, TQConnectorEvents& events);

} // namespace tarnwick
