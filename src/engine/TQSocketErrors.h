#pragma once
// The socket layer's error codes: Winsock-style numbers that the session logs and compares (and
// that tests compare against), with their English texts in TQSocketErrors.cpp.
#include <string>

namespace tarnwick {

// kErrTimedOut is also what a receive timeout gives: the callers' polling tick.
enum : int {
    kErrInterrupted = 10004,                // "Interrupted function call." (also a stopped transfer)
    kErrAccess = 10013,                     // "Permission denied."
    kErrBadAddress = 10014,                 // "Bad address."
    kErrInvalid = 10022,                    // "Invalid argument."
    kErrTooManyFiles = 10024,               // "Too many open files."
    kErrWouldBlock = 10035,                 // "Resource temporarily unavailable."
    kErrInProgress = 10036,                 // "Operation now in progress."
    kErrAlready = 10037,                    // "Operation already in progress."
    kErrNotSocket = 10038,                  // "Socket operation on non-socket."
    kErrDestinationRequired = 10039,        // "Destination address required."
    kErrMessageTooLong = 10040,             // "Message too long."
    kErrProtocolType = 10041,               // "Protocol wrong type for socket."
    kErrProtocolOption = 10042,             // "Bad protocol option."
    kErrProtocolNotSupported = 10043,       // "Protocol not supported."
    kErrSocketTypeNotSupported = 10044,     // "Socket type not supported."
    kErrOperationNotSupported = 10045,      // "Operation not supported."
    kErrProtocolFamilyNotSupported = 10046, // "Protocol family not supported."
    kErrAddressFamilyNotSupported = 10047,  // "Address family not supported by protocol family."
    kErrAddressInUse = 10048,               // "Address already in use."
    kErrAddressNotAvailable = 10049,        // "Cannot assign requested address."
    kErrNetworkDown = 10050,                // "Network is down."
    kErrNetworkUnreachable = 10051,         // "Network is unreachable."
    kErrNetworkReset = 10052,               // "Network dropped connection on reset."
    kErrConnectionAborted = 10053,          // "Software caused connection abort."
    kErrReset = 10054,                      // "Connection reset by peer."
    kErrNoBuffers = 10055,                  // "No buffer space available."
    kErrAlreadyConnected = 10056,           // "Socket is already connected."
    kErrNotConnected = 10057,               // "Socket is not connected."
    kErrShutDown = 10058,                   // "Cannot send after socket shutdown."
    kErrTimedOut = 10060,                   // "Connection timed out."
    kErrRefused = 10061,                    // "Connection refused."
    kErrHostDown = 10064,                   // "Host is down."
    kErrHostUnreachable = 10065,            // "No route to host."
    kErrTooManyProcesses = 10067,           // "Too many processes."
    kErrSystemNotReady = 10091,             // "Network subsystem is unavailable."
    kErrVersionNotSupported = 10092,        // "WINSOCK.DLL version out of range."
    kErrNotInitialised = 10093,             // "Successful WSAStartup not yet performed."
    kErrDisconnecting = 10101,              // "Graceful shutdown in progress."
    kErrHostNotFound = 11001,               // "Host not found."
    kErrTryAgain = 11002,                   // "Non-authoritative host not found."
    kErrNoRecovery = 11003,                 // "This is a non-recoverable error."
    kErrNoData = 11004,                     // "Valid name, no data record of requested type."
};

// The English text of a socket error code ("Unknown error." for codes outside the table).
std::string WinsockErrorText(int code);
// errno (or a getaddrinfo EAI_ code, passed negative) mapped onto the Winsock codes above.
int ErrnoToWinsock(int err);

} // namespace tarnwick
