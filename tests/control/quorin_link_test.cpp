// The program's framed UDP link against the controller simulator's framed mode, on the real clock.

#include "control/quorin_transport.h"
#include "link_test_support.h"

#include <gtest/gtest.h>

using namespace linktest;
using ctlsim::QuorinFault;

namespace
{

struct QuorinSimLink : ::testing::Test {
    std::unique_ptr<ctlsim::ControllerSim> sim;
    CONN_SETTINGS conn;
    std::unique_ptr<COMMANDER> link;

    void SetUp() override
    {
        ctlsim::SimOptions o;
        o.transport = ctlsim::Transport::FramedUdp;
        o.addresses = {"127.0.0.51", "127.0.0.52", "127.0.0.53"};
        o.port = 0;
        sim = std::make_unique<ctlsim::ControllerSim>(o);
        ASSERT_TRUE(sim->Start()) << sim->LastError();
        conn = Conn(CONN_SETTINGS::TypeQuorin, sim->Port(), o.addresses[2], o.addresses[0], o.addresses[1]);
        link = std::make_unique<COMMANDER>([this] { return conn; });
        link->Open();
        ASSERT_TRUE(PollUntil(
            *link, [&] { return link->State() == LinkConnected; }, 3000));
    }

    void TearDown() override
    {
        if (sim) {
            EXPECT_TRUE(sim->Violations().empty());
        }
    }

    QuorinTransport &Q() { return *dynamic_cast<QuorinTransport *>(link->Transport()); }

    std::string Ask(int address)
    {
        link->ClearAnswers();
        link->Send(State(address), true);
        return Answer(*link, 2000);
    }
};

} // namespace

TEST_F(QuorinSimLink, StateOfAllThreeControllers)
{
    EXPECT_EQ(Ask(1).substr(0, 15), "*1:NOSIT:STATE=");
    EXPECT_EQ(Ask(2).substr(0, 16), "*2:ZAHVAT:STATE=");
    EXPECT_EQ(Ask(3).substr(0, 14), "*3:LIFT:STATE=");
    EXPECT_EQ(sim->CountRequests(ctlsim::Device::Lift, "STATE"), 1);
    EXPECT_EQ(Q().RepliesRejected(), 0);
}

TEST_F(QuorinSimLink, LostAndSpoiltDatagramsAreRecoveredByResendsWithoutARepeatedRequest)
{
    const QuorinFault::Kind kinds[] = {
        QuorinFault::Kind::DropRequest, QuorinFault::Kind::DropReply, QuorinFault::Kind::BadSeq,
        QuorinFault::Kind::BadSum,      QuorinFault::Kind::BadLength, QuorinFault::Kind::Padded,
        QuorinFault::Kind::BadRxCount,
    };
    int asked = 0;
    for (QuorinFault::Kind kind : kinds) {
        // The fault may meet an idle frame still in flight instead of the request: either way
        // the answer must come, once.
        const long rejected = Q().RepliesRejected();
        link->ClearAnswers();
        sim->Quorin().AddFault({kind, 1});
        link->Send(State(3), true);
        const std::string reply = Answer(*link, 3000);
        EXPECT_EQ(reply.substr(0, 14), "*3:LIFT:STATE=") << static_cast<int>(kind);
        ++asked;
        // Served once: a resend was answered from the simulator's cache, or the lost frame reached it.
        EXPECT_EQ(sim->CountRequests(ctlsim::Device::Lift, "STATE"), asked) << static_cast<int>(kind);
        const bool spoilt = kind != QuorinFault::Kind::DropRequest && kind != QuorinFault::Kind::DropReply;
        if (spoilt) {
            EXPECT_GT(Q().RepliesRejected(), rejected) << static_cast<int>(kind);
        }
    }
    EXPECT_GT(sim->Quorin().Counters().repeats, 0);
}

TEST_F(QuorinSimLink, IdleLinkPollsAboutEvery200Ms)
{
    const int before = sim->Quorin().Counters().emptyFrames;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000))
        link->WaitForAnswer(50);
    const int polls = sim->Quorin().Counters().emptyFrames - before;
    EXPECT_GE(polls, 3);
    EXPECT_LE(polls, 6);
}

TEST_F(QuorinSimLink, BadHelloReplyIsRetriedOnANewSocket)
{
    // The first data frame is answered before the fault is set, so it meets the next hello.
    ASSERT_TRUE(sim->WaitFor([&] { return sim->Quorin().Counters().repliesSent >= 2; }, 2000));
    sim->Quorin().AddFault({QuorinFault::Kind::BadLength, 1});
    link->Open();
    EXPECT_EQ(link->State(), LinkOpening);
    ASSERT_TRUE(PollUntil(
        *link, [&] { return link->State() == LinkConnected; }, 3000));
    EXPECT_GE(sim->Quorin().Counters().hellos, 3); // the first open, the spoilt one, the retry
    EXPECT_EQ(Ask(2).substr(0, 16), "*2:ZAHVAT:STATE=");
}

TEST_F(QuorinSimLink, SilentControllersNeverStopTheLink)
{
    sim->SetLinkUp(false);
    link->Send(State(1), true);
    EXPECT_FALSE(link->WaitForAnswer(800));
    EXPECT_EQ(link->State(), LinkConnected);
    sim->SetLinkUp(true);
    // The frames given up meanwhile leave the link in step with the controllers again.
    EXPECT_EQ(Ask(1).substr(0, 15), "*1:NOSIT:STATE=");
}

// A frame the network loses goes again when its resend is due, 100 ms after it went on the
// link's clock, and a wait of the link ends then: neither at the idle frame's time nor at the
// end of a longer wait. A lost stop therefore costs the resend period and no more.
TEST(QuorinLostFrame, IsSentAgainWhenItsResendIsDueAndTheWaitEndsThen)
{
    ctlsim::SimOptions o;
    o.transport = ctlsim::Transport::FramedUdp;
    o.addresses = {"127.0.0.55", "127.0.0.56", "127.0.0.57"};
    o.port = 0;
    ctlsim::ControllerSim sim(o);
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    FakeClock clock;
    const CONN_SETTINGS conn =
        Conn(CONN_SETTINGS::TypeQuorin, sim.Port(), o.addresses[2], o.addresses[0], o.addresses[1]);
    COMMANDER link([&] { return conn; }, clock.Fn());
    link.Open();
    ASSERT_TRUE(PollUntil(link, [&] { return link.State() == LinkConnected; }));
    auto &q = *dynamic_cast<QuorinTransport *>(link.Transport());
    // The first data frame goes with the handshake; its answer comes.
    ASSERT_TRUE(PollUntil(link, [&] { return q.RxCount() == 1; })) << "the first frame is never answered";

    sim.Quorin().AddFault({QuorinFault::Kind::DropRequest, 1});
    clock.now = 1000;
    const long sent = q.FramesSent();
    ASSERT_TRUE(link.Send(State(3), true));
    ASSERT_EQ(q.FramesSent(), sent + 1);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Quorin().Counters().requestsDropped == 1; }, 5000))
        << "the frame never reached the simulator";

    // 40 ms on, the resend is due in 60: a wait of 70 ends for it.
    clock.now = 1040;
    EXPECT_EQ(link.Wait(70), COMMANDER::WaitEnd::Link);
    link.Poll(0);
    clock.now = 1099;
    link.Poll(0);
    EXPECT_EQ(q.FramesSent(), sent + 1) << "resent before its time";
    // Due now: the wait does not sleep, and the step after it resends.
    clock.now = 1100;
    EXPECT_EQ(link.Wait(10000), COMMANDER::WaitEnd::Link);
    link.Poll(0);
    EXPECT_EQ(q.FramesSent(), sent + 2);
    EXPECT_EQ(Answer(link, 5000).substr(0, 14), "*3:LIFT:STATE=");
    EXPECT_EQ(sim.CountRequests(ctlsim::Device::Lift, "STATE"), 1);
    EXPECT_TRUE(sim.Violations().empty());
}
