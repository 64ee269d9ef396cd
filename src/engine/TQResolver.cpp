/*
 * Turns host names into dotted IPv4 text. ResolveHost calls the hook set by
 * SetHostResolverForTesting when one is installed and getaddrinfo otherwise; the hook lives in a
 * function-local static guarded by a function-local mutex. ResolveHostCancellable runs ResolveHost
 * on a detached thread and polls for its result, so a caller can stop waiting for a slow lookup.
 */
#include "engine/TQResolver.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace tarnwick {

namespace {

// Host name lookup; the getaddrinfo code (0 on success) goes to code.
std::string SystemResolve(const std::string& host, int& code) {
    code = 0;
    // c_str stops at the first NUL, so a name containing one would be looked up as a shorter name;
    // it is refused as unknown instead.
    if (host.empty() || host.find('\0') != std::string::npos) {
        code = EAI_NONAME;
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (r != 0 || !res) {
        code = r != 0 ? r : EAI_NONAME;
        return {};
    }
    std::string out;
    // Only the first IPv4 entry that converts to text is used; the loop stops as soon as out holds
    // text.
    for (addrinfo* ai = res; ai && out.empty(); ai = ai->ai_next)
        if (ai->ai_family == AF_INET && ai->ai_addr)
            out = DottedAddress(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr);
    ::freeaddrinfo(res);
    if (out.empty())
        code = EAI_NONAME;
    return out;
}

std::mutex& ResolverLock() {
    static std::mutex lock;
    return lock;
}
HostResolver& TestResolver() {
    static HostResolver resolver;
    return resolver;
}

} // namespace

std::string DottedAddress(const in_addr& a) {
    char buf[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &a, buf, sizeof buf))
        return {};
    return buf;
}

bool IsDottedAddress(const std::string& host) {
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

std::string ResolveHost(const std::string& host, int& code) {
    HostResolver resolver;
    {
        std::lock_guard lock(ResolverLock());
        // The hook is copied under the lock and called outside it, so a slow hook does not hold up
        // SetHostResolverForTesting, and replacing the hook cannot destroy it in the middle of a
        // call.
        resolver = TestResolver();
    }
    return resolver ? resolver(host, code) : SystemResolve(host, code);
}

void SetHostResolverForTesting(HostResolver resolver) {
    std::lock_guard lock(ResolverLock());
    TestResolver() = std::move(resolver);
}

std::string ResolveHostCancellable(const std::string& host, int& code, const std::atomic<bool>& cancelled) {
    code = 0;
    if (cancelled) {
        code = EAI_CANCELED;
        return {};
    }
    bool hooked = false;
    {
        std::lock_guard lock(ResolverLock());
        // With a hook installed, even an empty or dotted name takes the thread path, so the hook
        // always runs on the worker thread here.
        hooked = static_cast<bool>(TestResolver());
    }
    if (!hooked && (host.empty() || IsDottedAddress(host)))
        return ResolveHost(host, code); // nothing to wait for
    // getaddrinfo cannot be interrupted: it runs on a thread of its own, which the caller stops
    // waiting for when it is cancelled. The shared state outlives whichever side ends last.
    struct Lookup {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        std::string Result;
        int Code = 0;
    };
    auto lookup = std::make_shared<Lookup>();
    // The thread holds its own copies of the shared state and the host, so both stay valid after
    // the caller has returned on cancellation; the result is then simply dropped.
    std::thread([lookup, host] {
        int c = 0;
        std::string r = ResolveHost(host, c);
        std::lock_guard lock(lookup->Lock);
        lookup->Result = std::move(r);
        lookup->Code = c;
        lookup->Finished = true;
        lookup->Done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->Lock);
    while (!lookup->Finished) {
        if (cancelled) {
            code = EAI_CANCELED;
            return {};
        }
        // Cancellation never notifies the condition variable, so the flag is checked at least
        // every 20 ms; a result that arrives after cancellation is never read.
        lookup->Done.wait_for(lock, std::chrono::milliseconds(20));
    }
    code = lookup->Code;
    return lookup->Result;
}

} // namespace tarnwick
