#pragma once
// Host name lookups for the sockets: the first IPv4 address of a name, as dotted text. A stopping
// session can give a lookup up (getaddrinfo itself cannot be interrupted), and tests can put a slow
// name server of their own in place of the system's.
#include <atomic>
#include <functional>
#include <string>

#include <netinet/in.h>

namespace tarnwick {

// Empty on failure; the getaddrinfo code (0 on success) goes to code.
std::string ResolveHost(const std::string& host, int& code);
// The same, but given up (empty result, code EAI_CANCELED) as soon as cancelled is set: the lookup
// runs on a thread of its own and ends in the background.
std::string ResolveHostCancellable(const std::string& host, int& code, const std::atomic<bool>& cancelled);
// Replaces the system's lookup for every socket; an empty function restores it.
using HostResolver = std::function<std::string(const std::string& host, int& code)>;
void SetHostResolverForTesting(HostResolver resolver);

bool IsDottedAddress(const std::string& host); // an IPv4 address in dotted form, nothing to look up
std::string DottedAddress(const in_addr& a);   // empty when it cannot be written

} // namespace tarnwick
