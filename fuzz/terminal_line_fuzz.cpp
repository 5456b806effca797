// The operator terminal's lines on arbitrary bytes, through a real loopback connection
// kept for the whole run: whatever arrives (partial, overlong, any case, any code page
// byte) is handled or ignored, never a crash; the wizard link sees only its own keys.

#include "operations/terminal.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

struct Wizard : TerminalWizardLink {
    bool WizardOpen() override { return true; }
    bool WizardVisible() override { return true; }
    void TerminalBarcode(const std::string &) override {}
    void TerminalSetQuantity(const std::string &) override {}
    void SendToTerminal() override {}
};

// The terminal's peer: a listening socket and the connection the link made to it.
struct Peer {
    int listener = -1, conn = -1;
    TERMINAL term;
    Wizard wizard;

    Peer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            std::abort();
        term.SetWizardLink(&wizard);
        term.SetDescriber([](const std::string &code) { return "НП " + code; });
        term.SetAddress("127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    }
    bool Connected()
    {
        for (int i = 0; i < 2000 && !term.IsConnected(); ++i) {
            term.Poll();
            usleep(100);
        }
        if (!term.IsConnected())
            return false;
        if (conn < 0)
            conn = accept(listener, nullptr, nullptr);
        return conn >= 0;
    }
    // What the link sent is read and dropped, so that its buffer never fills.
    void Drain()
    {
        char buf[4096];
        while (recv(conn, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Peer peer;
    if (!peer.Connected())
        std::abort();
    if (size > 0 && send(peer.conn, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        std::abort();
    peer.term.Poll();
    peer.term.ProcessInput();
    peer.Drain();
    return 0;
}
