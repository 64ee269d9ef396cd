#pragma once
// A socket BIO of our own for the TLS sessions of TQSocket.
// OpenSSL's socket BIO writes with write(), which raises SIGPIPE on a closed peer, and it cannot tell
// a receive timeout apart from other reasons to retry. This one sends with MSG_NOSIGNAL and remembers
// whether the last read or write ran into the socket's timeout.
#include <openssl/bio.h>
#include <openssl/ssl.h>

namespace tarnwick {

struct FdBioState {
    int Fd = -1;
    bool Eof = false;
    bool TimedOut = false; // the last read or write ran into the socket's timeout
};

// A new BIO over fd (which stays the caller's: freeing the BIO never closes it); nullptr when
// OpenSSL has no memory for it.
BIO* NewFdBio(int fd);
// The state of such a BIO, or of the one an SSL reads through; nullptr for none.
FdBioState* FdBioStateOf(BIO* b);
FdBioState* FdBioStateOf(SSL* ssl);

} // namespace tarnwick
