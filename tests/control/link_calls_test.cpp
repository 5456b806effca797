// The calls into the system a transaction makes, counted by the stand-ins of call_count.h: a
// trip of the control thread's transaction beside a plain client's trip to the same simulator,
// one send, one wait, one read.

#include "support/call_count.h"

#include <gtest/gtest.h>

#include "control/car_thread.h"
#include "control/commander.h"
#include "control/thread_test_support.h"
#include "platform/udp_socket.h"

using callcount::CountedCalls;

// A STATE transaction of the control thread makes no more calls than a plain client's trip: no
// look at the socket before the send (late replies are dropped by their arrival), none after
// the wait has said that the reply is there.
TEST(LinkCalls, ATransactionMakesThePlainClientsCalls)
{
    threadtest::CheckedSim checked;
    ctlsim::ControllerSim &sim = checked.sim;
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    threadtest::Rig rig("127.0.0.", sim.Port());
    ASSERT_TRUE(rig.Connect());
    TCarThread &t = *rig.thread;
    TUDP plain;
    ASSERT_TRUE(plain.Open("127.0.0.1", 0, "127.0.0.3", sim.Port()));
    const std::string request = linktest::Request(3, "STATE", "Z") + "\r";
    auto plainTrip = [&] {
        char reply[2048];
        return plain.Send(request.data(), request.size()) && plain.Wait(true, false, false, 2000) &&
               plain.ReceiveDatagram(reply, sizeof reply) > 0;
    };
    // The first trips of each open their paths (resolving names, the first datagrams).
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.Exchange(3, "STATE", "Z", 1, false));
        ASSERT_TRUE(plainTrip());
    }
    constexpr int Trips = 200;
    long ours = 0, theirs = 0;
    for (int i = 0; i < Trips; ++i) {
        {
            CountedCalls calls;
            ASSERT_TRUE(t.Exchange(3, "STATE", "Z", 1, false)) << "trip " << i;
            ours += calls.n;
        }
        CountedCalls calls;
        ASSERT_TRUE(plainTrip()) << "trip " << i;
        theirs += calls.n;
    }
    EXPECT_EQ(theirs, 3 * Trips) << "the stand-ins miss calls";
    EXPECT_LE(ours, theirs);
    EXPECT_EQ(sim.CountRequests(ctlsim::Device::Lift, "STATE"), 2 * (Trips + 3));
}
