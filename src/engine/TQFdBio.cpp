/*
 * A BIO method that lets OpenSSL read and write a plain socket descriptor. FdBioMethod builds the
 * method table once. NewFdBio makes a BIO whose create callback allocates an FdBioState, then
 * stores the descriptor in it. Every read and write goes through FdBioIo, which records end of
 * stream and timeouts in that state. The destroy callback frees the state and leaves the
 * descriptor open.
 */
#include "engine/TQFdBio.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace tarnwick {

namespace {

bool IsTimeoutErrno(int e) {
    return e == EAGAIN || e == EWOULDBLOCK;
}

// One send or recv on the BIO's socket (io returns its result): resumed after a signal; a run into
// the socket's timeout is remembered and marked as a retry of that direction.
template <typename Io> int FdBioIo(BIO* b, int len, bool reading, Io io) {
    FdBioState* s = FdBioStateOf(b);
    // Retry flags are cleared and TimedOut is reset on every call, so both describe only this
    // call.
    BIO_clear_retry_flags(b);
    if (!s || len <= 0)
        return 0;
    s->TimedOut = false;
    for (;;) {
        const ssize_t n = io(s->Fd);
        if (n > 0)
            return static_cast<int>(n);
        // A zero recv means the peer closed: it sets Eof and returns 0. A zero send returns 0 and
        // sets no flag.
        if (n == 0) {
            if (reading)
                s->Eof = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        // Only a timeout sets a retry flag, which OpenSSL reports as want-read or want-write. Any
        // other error stays fatal.
        if (IsTimeoutErrno(errno)) {
            s->TimedOut = true;
            if (reading)
                BIO_set_retry_read(b);
            else
                BIO_set_retry_write(b);
        }
        return -1;
    }
}

int FdBioWrite(BIO* b, const char* data, int len) {
    return FdBioIo(b, len, false,
                   [&](int fd) { return ::send(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL); });
}

int FdBioRead(BIO* b, char* data, int len) {
    return FdBioIo(b, len, true, [&](int fd) { return ::recv(fd, data, static_cast<size_t>(len), 0); });
}

int FdBioPuts(BIO* b, const char* text) {
    return FdBioWrite(b, text, static_cast<int>(std::strlen(text)));
}

long FdBioCtrl(BIO* b, int cmd, long num, void* ptr) {
    FdBioState* s = FdBioStateOf(b);
    switch (cmd) {
    case BIO_CTRL_FLUSH:
        // Writes are not buffered here, so a flush has nothing to do and reports success.
        return 1;
    case BIO_CTRL_EOF:
        return s && s->Eof ? 1 : 0;
    case BIO_C_GET_FD:
        if (!s)
            return -1;
        if (ptr)
            *static_cast<int*>(ptr) = s->Fd;
        return s->Fd;
    case BIO_CTRL_GET_CLOSE:
        return BIO_get_shutdown(b);
    case BIO_CTRL_SET_CLOSE:
        BIO_set_shutdown(b, static_cast<int>(num));
        return 1;
    default:
        return 0;
    }
}

int FdBioCreate(BIO* b) {
    BIO_set_data(b, new FdBioState);
    BIO_set_init(b, 1);
    return 1;
}

int FdBioDestroy(BIO* b) {
    if (!b)
        return 0;
    // The descriptor belongs to the TQSocket, never to the BIO.
    delete FdBioStateOf(b);
    BIO_set_data(b, nullptr);
    BIO_set_init(b, 0);
    return 1;
}

BIO_METHOD* FdBioMethod() {
    // A function-local static runs this builder once. If BIO_meth_new fails, nullptr is kept and
    // every later NewFdBio returns nullptr.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "tarnwick socket");
        if (!m)
            return m;
        BIO_meth_set_write(m, FdBioWrite);
        BIO_meth_set_read(m, FdBioRead);
        BIO_meth_set_puts(m, FdBioPuts);
        BIO_meth_set_ctrl(m, FdBioCtrl);
        BIO_meth_set_create(m, FdBioCreate);
        BIO_meth_set_destroy(m, FdBioDestroy);
        return m;
    }();
    return method;
}

} // namespace

FdBioState* FdBioStateOf(BIO* b) {
    return b ? static_cast<FdBioState*>(BIO_get_data(b)) : nullptr;
}

FdBioState* FdBioStateOf(SSL* ssl) {
    return FdBioStateOf(ssl ? SSL_get_rbio(ssl) : nullptr);
}

BIO* NewFdBio(int fd) {
    BIO_METHOD* method = FdBioMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    // The descriptor can be set only after the create callback has made the state.
    if (bio)
        FdBioStateOf(bio)->Fd = fd;
    return bio;
}

} // namespace tarnwick
