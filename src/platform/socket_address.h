#pragma once

#include <netinet/in.h>
#include <string>

// Resolves a dotted IPv4 address or else a host name into an address with the given port;
// false (errno-like code in *error) when neither works.
bool ResolveIPv4(const std::string &host, unsigned short port, sockaddr_in &out, int *error = nullptr);

// "a.b.c.d:port" for messages and tests.
std::string FormatIPv4(const sockaddr_in &address);

// Waits up to ms milliseconds (0 = just look) for the asked readiness of one descriptor.
// Returns 1 ready, 0 time out, -1 failure (errno set). Interrupted waits go on until the deadline.
int WaitDescriptor(int fd, bool readable, bool writable, bool error, int ms);
