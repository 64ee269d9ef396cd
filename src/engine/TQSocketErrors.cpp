/*
 * Maps errno values and glibc getaddrinfo codes onto the Winsock-style numbers declared in
 * TQSocketErrors.h, and turns those numbers into English texts. ErrnoToWinsock produces a code and
 * WinsockErrorText renders it. The two share no state. A code that ErrnoToWinsock passes through
 * unmapped falls to the text "Unknown error."
 */
#include "engine/TQSocketErrors.h"

#include <cerrno>
#include <netdb.h>

// The socket layer's error codes: errno and getaddrinfo codes mapped onto the Winsock-style codes
// the session logs and compares, and their English texts.
namespace tarnwick {

// A plain switch over the enum. ErrnoToWinsock below never returns several of these codes, among
// them kErrWouldBlock, kErrTryAgain, kErrNoData and kErrSystemNotReady, so their texts show only
// for codes set some other way, such as SetLastError.
std::string WinsockErrorText(int code) {
    switch (code) {
    case kErrInterrupted:
        return "Interrupted function call.";
    case kErrAccess:
        return "Permission denied.";
    case kErrBadAddress:
        return "Bad address.";
    case kErrInvalid:
        return "Invalid argument.";
    case kErrTooManyFiles:
        return "Too many open files.";
    case kErrWouldBlock:
        return "Resource temporarily unavailable.";
    case kErrInProgress:
        return "Operation now in progress.";
    case kErrAlready:
        return "Operation already in progress.";
    case kErrNotSocket:
        return "Socket operation on non-socket.";
    case kErrDestinationRequired:
        return "Destination address required.";
    case kErrMessageTooLong:
        return "Message too long.";
    case kErrProtocolType:
        return "Protocol wrong type for socket.";
    case kErrProtocolOption:
        return "Bad protocol option.";
    case kErrProtocolNotSupported:
        return "Protocol not supported.";
    case kErrSocketTypeNotSupported:
        return "Socket type not supported.";
    case kErrOperationNotSupported:
        return "Operation not supported.";
    case kErrProtocolFamilyNotSupported:
        return "Protocol family not supported.";
    case kErrAddressFamilyNotSupported:
        return "Address family not supported by protocol family.";
    case kErrAddressInUse:
        return "Address already in use. ";
    case kErrAddressNotAvailable:
        return "Cannot assign requested address.";
    case kErrNetworkDown:
        return "Network is down.";
    case kErrNetworkUnreachable:
        return "Network is unreachable.";
    case kErrNetworkReset:
        return "Network dropped connection on reset.";
    case kErrConnectionAborted:
        return "Software caused connection abort.";
    case kErrReset:
        return "Connection reset by peer.";
    case kErrNoBuffers:
        return "No buffer space available.";
    case kErrAlreadyConnected:
        return "Socket is already connected.";
    case kErrNotConnected:
        return "Socket is not connected.";
    case kErrShutDown:
        return "Cannot send after socket shutdown.";
    case kErrTimedOut:
        return "Connection timed out.";
    case kErrRefused:
        return "Connection refused.";
    case kErrHostDown:
        return "Host is down.";
    case kErrHostUnreachable:
        return "No route to host.";
    case kErrTooManyProcesses:
        return "Too many processes.";
    case kErrSystemNotReady:
        return "Network subsystem is unavailable.";
    case kErrVersionNotSupported:
        return "WINSOCK.DLL version out of range.";
    case kErrNotInitialised:
        return "Successful WSAStartup not yet performed.";
    case kErrDisconnecting:
        return "Graceful shutdown in progress.";
    case kErrHostNotFound:
        return "Host not found.";
    case kErrTryAgain:
        return "Non-authoritative host not found.";
    case kErrNoRecovery:
        return "This is a non-recoverable error.";
    case kErrNoData:
        return "Valid name, no data record of requested type.";
    // Also reached by the 20000 + errno codes from ErrnoToWinsock: errno 2 becomes 20002 and reads
    // "Unknown error."
    default:
        return "Unknown error.";
    }
}

// Negative input is tested before the switch, so a lookup code can never match an errno case by
// accident.
int ErrnoToWinsock(int err) {
    // getaddrinfo codes are negative in glibc: every failed lookup reads as "Host not found."
    if (err < 0)
        return kErrHostNotFound;
    switch (err) {
    // Zero passes through as success instead of falling to the default and becoming 20000.
    case 0:
        return 0;
    case EINTR:
        return kErrInterrupted;
    // EPERM joins EACCES, so both kinds of refusal log the same text.
    case EACCES:
    case EPERM:
        return kErrAccess;
    case EFAULT:
        return kErrBadAddress;
    case EINVAL:
        return kErrInvalid;
    // The per-process and the system-wide descriptor limits share one code.
    case EMFILE:
    case ENFILE:
        return kErrTooManyFiles;
    // A blocking socket whose SO_RCVTIMEO/SO_SNDTIMEO expired reports EAGAIN: that is the timeout.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // The guard avoids a duplicate case label on systems where the two names share one value, as
    // on Linux.
    case EWOULDBLOCK:
#endif
    // ETIMEDOUT from a connect and EAGAIN from an expired receive timeout give one code, so
    // callers check a single value for any timeout.
    case ETIMEDOUT:
        return kErrTimedOut;
    case EINPROGRESS:
        return kErrInProgress;
    case EALREADY:
        return kErrAlready;
    // A closed or invalid descriptor (EBADF) reads the same as a descriptor that is not a socket.
    case EBADF:
    case ENOTSOCK:
        return kErrNotSocket;
    case EDESTADDRREQ:
        return kErrDestinationRequired;
    case EMSGSIZE:
        return kErrMessageTooLong;
    case EPROTOTYPE:
        return kErrProtocolType;
    case ENOPROTOOPT:
        return kErrProtocolOption;
    case EPROTONOSUPPORT:
        return kErrProtocolNotSupported;
    case ESOCKTNOSUPPORT:
        return kErrSocketTypeNotSupported;
    case EOPNOTSUPP:
        return kErrOperationNotSupported;
    case EPFNOSUPPORT:
        return kErrProtocolFamilyNotSupported;
    case EAFNOSUPPORT:
        return kErrAddressFamilyNotSupported;
    case EADDRINUSE:
        return kErrAddressInUse;
    case EADDRNOTAVAIL:
        return kErrAddressNotAvailable;
    case ENETDOWN:
        return kErrNetworkDown;
    case ENETUNREACH:
        return kErrNetworkUnreachable;
    case ENETRESET:
        return kErrNetworkReset;
    case ECONNABORTED:
        return kErrConnectionAborted;
    // A send to a peer that has already closed (EPIPE) is reported as a reset by the peer.
    case ECONNRESET:
    case EPIPE:
        return kErrReset;
    // ENOMEM joins ENOBUFS: both read as a lack of buffer space.
    case ENOBUFS:
    case ENOMEM:
        return kErrNoBuffers;
    case EISCONN:
        return kErrAlreadyConnected;
    case ENOTCONN:
        return kErrNotConnected;
    case ESHUTDOWN:
        return kErrShutDown;
    case ECONNREFUSED:
        return kErrRefused;
    case EHOSTDOWN:
        return kErrHostDown;
    case EHOSTUNREACH:
        return kErrHostUnreachable;
    default:
        // Outside the table ("Unknown error."), and the errno stays recoverable as code - 20000.
        return 20000 + err;
    }
}

} // namespace tarnwick
