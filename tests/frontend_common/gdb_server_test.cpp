// The GDB remote protocol server against a scripted target: the framing, the
// acknowledgements and their absence, each command's reply and effect on the
// target, the run control (stop replies, Ctrl-C, detach, kill, a lost connection),
// and a session of the real gdb-multiarch (skipped where it is not installed).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frontend/common/gdb_server.h"
#include "support/gdb_session.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using gdb::PointType;
using gdb::Stop;

// A machine made of a register file and 64 KB of memory from 0 (a bus error
// beyond); the test says when and why it stops.
class FakeTarget final : public gdb::Target {
public:
    // The last valid address is 0xFFFF. A read or write at 0x10000 makes the accessors return
    // false, which the server tests see as E03.
    static constexpr uint32_t kMemorySize = 0x10000;

    // Indexed by GDB's register numbers: d0 to d7 are 0 to 7, a0 to a7 are 8 to 15, ps is 16 and
    // pc is 17. read_register and write_register index without a check, so the server has to
    // refuse other numbers itself.
    std::array<uint32_t, gdb::kRegisterCount> regs{};
    std::vector<uint8_t> memory = std::vector<uint8_t>(kMemorySize);
    struct Inserted {
        PointType type;
        uint32_t address;
        uint32_t length;
        // Compares type, address and length together. remove_point finds an entry by this, and the
        // breakpoint test compares the whole list with it.
        bool operator==(const Inserted&) const = default;
    };
    // Kept in the order of insertion and without filtering duplicates, so a repeated insertion
    // that the server passes on shows up as a second entry.
    std::vector<Inserted> points;
    // Once this many points are held, insert_point refuses. A test lowers it to the current count
    // to provoke the error reply.
    size_t max_points = 8;

    bool running = false;
    bool stepping = false;
    // Set by a test or by interrupt(), and used up by the first call of stopped() that reports it.
    std::optional<Stop> pending;  // the stop the machine reaches next while running
    // When false, interrupt() is only counted and the machine runs on until the test sets
    // `pending`, which opens a gap between the request to stop and the stop.
    bool halts_at_once = true;    // an interrupt stops it before the next poll
    int resumes = 0, steps = 0, interrupts = 0, detaches = 0, kills = 0;
    // While running without a pending stop, a step of 2 bytes at each poll until a
    // software breakpoint: a tiny program that runs forward.
    bool runs_to_breakpoints = false;

    uint32_t read_register(int n) override { return regs[size_t(n)]; }
    void write_register(int n, uint32_t value) override { regs[size_t(n)] = value; }
    bool read_memory(uint32_t address, uint8_t& value) override {
        if (address >= kMemorySize) return false;
        value = memory[address];
        return true;
    }
    bool write_memory(uint32_t address, uint8_t value) override {
        if (address >= kMemorySize) return false;
        memory[address] = value;
        return true;
    }
    bool insert_point(PointType type, uint32_t address, uint32_t length) override {
        if (points.size() >= max_points) return false;
        points.push_back({type, address, length});
        return true;
    }
    bool remove_point(PointType type, uint32_t address, uint32_t length) override {
        auto it = std::find(points.begin(), points.end(), Inserted{type, address, length});
        if (it == points.end()) return false;
        points.erase(it);
        return true;
    }
    // Only notes what was asked for. The step or run itself happens in stopped(), when it is next
    // called.
    void resume(bool step) override {
        running = true;
        stepping = step;
        ++(step ? steps : resumes);
    }
    // Counted even when the machine already stands, so tests can tell how often the server asked.
    // A pending stop is set only for a running machine; otherwise it would linger and end the next
    // resume at once.
    void interrupt() override {
        ++interrupts;
        if (running && halts_at_once) pending = Stop{Stop::Reason::kSignal, gdb::kSigInt};
    }
    // Both the query for a stop and the clock of the fake machine: each call does one step, or one
    // advance of the running program. A machine that is not running reports SIGINT at every call,
    // so a caller gets an answer without an interrupt having had to take effect.
    std::optional<Stop> stopped() override {
        if (!running) return Stop{Stop::Reason::kSignal, gdb::kSigInt};
        if (stepping) {
            regs[gdb::kPc] += 2;
            running = false;
            return Stop{};
        }
        // The PC moves before it is compared, so a breakpoint at the address the machine resumes
        // from does not fire at once. From 0x1002, a breakpoint at 0x1010 is reached at the
        // seventh call. A stop that is already pending takes precedence and leaves the PC alone.
        if (runs_to_breakpoints && !pending) {
            regs[gdb::kPc] += 2;
            for (const Inserted& p : points)
                if (p.type == PointType::kSoftware && p.address == regs[gdb::kPc]) {
                    pending = Stop{Stop::Reason::kBreakpoint, gdb::kSigTrap, PointType::kSoftware};
                }
        }
        // No pending stop means the machine still runs. Otherwise the stop is handed over and
        // cleared together with `running`, so it cannot be reported again after the next resume.
        if (!pending) return std::nullopt;
        running = false;
        std::optional<Stop> s = pending;
        pending.reset();
        return s;
    }
    // Leaves the machine running, as a debugger that goes away should find it; kill() below
    // changes nothing but its count, so a test can connect again afterwards.
    void detach() override {
        ++detaches;
        running = true;
    }
    void kill() override { ++kills; }
};

// Wraps a payload as $payload#checksum, the checksum being the sum of the payload's bytes modulo
// 256 in two lowercase hex digits. For "OK", 0x4f + 0x4b = 0x9a gives "$OK#9a". The payload is not
// escaped, so binary data must arrive here already escaped.
std::string frame(std::string_view payload) {
    uint8_t sum = 0;
    for (char c : payload) sum = uint8_t(sum + uint8_t(c));
    // Room for '#', two digits and the terminating zero.
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum);
    return "$" + std::string(payload) + tail;
}

// The debugger's end of the connection, polling the server while it waits.
class Client {
public:
    // Connects without the server being polled: the system completes the connection for a
    // listening socket, and the server accepts it at a later poll. That is why test and server can
    // share one thread.
    Client(GdbServer& server) : server_(server) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(server.port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { close(); }
    // Resetting the descriptor lets a test close the connection early without the destructor
    // closing the same number a second time.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool connected() const { return connected_; }

    void send_raw(std::string_view bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    void send(std::string_view payload) { send_raw(frame(payload)); }

    // Polls the server and gathers what it sent, until `done` says enough or
    // `patience` has passed.
    template <class Done>
    void pump(Done done, std::chrono::milliseconds patience = std::chrono::seconds(2)) {
        // The server moves only when it is polled, so waiting for it has to drive it as well.
        // `done` is checked before each round: if the bytes gathered earlier already satisfy it,
        // the server is not polled at all. The server's poll does not block; the socket's poll
        // waits up to 1 ms and paces the loop.
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!done() && std::chrono::steady_clock::now() < until) {
            server_.poll(0);
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 1) > 0) {
                char buffer[4096];
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                // The end of the stream or an error ends the wait. What was received before stays
                // in received_, so a last reply sent ahead of the close can still be read.
                if (n <= 0) {
                    closed_ = true;
                    return;
                }
                received_.append(buffer, size_t(n));
            }
        }
    }
    // The next packet's payload (the acknowledgements before it are counted); empty
    // optional when none came in time.
    std::optional<std::string> reply() {
        // Takes one packet off the front of received_ and leaves the rest for the next call. With
        // "+$OK#9a" it counts one acknowledgement, returns "OK" and keeps "$OK#9a" in last_framed.
        pump([this] { return complete(); });
        for (;;) {
            if (received_.empty()) return std::nullopt;
            if (received_[0] == '+') {
                ++acks;
                received_.erase(0, 1);
                continue;
            }
            if (received_[0] == '-') {
                ++naks;
                received_.erase(0, 1);
                continue;
            }
            break;
        }
        // Reached when no whole packet came in time but something other than an acknowledgement is
        // in front; it stays in the buffer.
        if (!complete()) return std::nullopt;
        // The '$' is at index 0 here, so the payload is the hash - 1 characters after it, and the
        // whole packet is hash + 3 long: up to the '#', the '#' itself and two digits.
        const size_t hash = received_.find('#');
        std::string payload = received_.substr(1, hash - 1);
        last_framed = received_.substr(0, hash + 3);
        received_.erase(0, hash + 3);
        // Framing the payload again and comparing it with the received bytes checks the server's
        // checksum, including its lowercase digits.
        EXPECT_EQ(last_framed, frame(payload)) << "checksum";
        if (acking) send_raw("+");
        return payload;
    }
    std::string ask(std::string_view payload) {
        send(payload);
        // The placeholder keeps a missing reply apart from an empty one, which in this protocol is
        // a valid answer meaning "not supported".
        return reply().value_or("<no reply>");
    }
    // Whatever arrives in a short while (acknowledgements included).
    std::string drain() {
        // The condition is never met, so this takes the full 200 ms unless the connection closes.
        // The bytes come back undecoded: acknowledgements in them are not added to `acks`, and
        // nothing is acknowledged in return.
        pump([] { return false; }, std::chrono::milliseconds(200));
        std::string all = received_;
        received_.clear();
        return all;
    }
    // Waits up to pump's default patience for the end of the stream. Packets that arrive on the
    // way remain available to reply().
    bool closed_by_server() {
        pump([this] { return closed_; });
        return closed_;
    }

    int acks = 0, naks = 0;
    // Whether reply() answers each packet with '+'. A test clears it after switching the session
    // to no-acknowledgement mode.
    bool acking = true;
    std::string last_framed;

private:
    bool complete() const {
        const size_t start = received_.find('$');
        if (start == std::string::npos) return false;
        const size_t hash = received_.find('#', start);
        // Both checksum digits must be there. In "$OK#9a" the '#' is at 3 and the size is 6, so 5
        // < 6 holds; with one digit missing the size is 5 and the packet still counts as
        // incomplete.
        return hash != std::string::npos && hash + 2 < received_.size();
    }

    GdbServer& server_;
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string received_;
};

// A server already connected to one client at the start of each test. The order of the members
// matters: the server refers to the target and the client to the server, and destruction in
// reverse order ends each before what it refers to.
struct GdbServerTest : ::testing::Test {
    FakeTarget target;
    GdbServer server{target};
    std::optional<Client> client;

    void SetUp() override {
        std::string error;
        // Port 0 lets the system pick a free one, which server.port() then tells, so tests running
        // side by side do not collide.
        ASSERT_TRUE(server.listen({"127.0.0.1", 0}, error)) << error;
        ASSERT_NE(server.port(), 0);
        connect();
    }
    void connect() {
        // Also used to connect again within a test: emplace destroys the previous client, closing
        // its socket, and the new one starts with its counts at zero and acknowledgements on.
        client.emplace(server);
        ASSERT_TRUE(client->connected());
        // The server takes the connection and stops the machine for it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!server.connected() && std::chrono::steady_clock::now() < until) server.poll(1);
        ASSERT_TRUE(server.connected());
    }
    std::string ask(std::string_view payload) { return client->ask(payload); }
};

// A port alone means localhost, and port 0 is accepted. An IPv6 address needs brackets, since in
// "::1:1234" the port could not be told from the address. 65535 is the highest port taken, and
// 65536 is refused rather than wrapped around to 0.
TEST(GdbEndpoint, ParsesHostAndPort) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"1234", true, "localhost", 1234},
        {":1234", true, "localhost", 1234},
        {"0", true, "localhost", 0},
        {"65535", true, "localhost", 65535},
        {"0.0.0.0:2345", true, "0.0.0.0", 2345},
        {"myhost:10000", true, "myhost", 10000},
        {"[::1]:1234", true, "::1", 1234},
        {"[::]:1", true, "::", 1},
        {"65536", false, "", 0},
        {"", false, "", 0},
        {"host:", false, "", 0},
        {"12a4", false, "", 0},
        {"-1", false, "", 0},
        {"::1:1234", false, "", 0},
        {"[::1]1234", false, "", 0},
        {"[]:1234", false, "", 0},
        {"[::1:1234", false, "", 0},
        {"host:123456", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<GdbEndpoint> e = parse_gdb_endpoint(c.text);
        ASSERT_EQ(e.has_value(), c.valid);
        // For the refused texts the host and port in the table are only fillers.
        if (!e) continue;
        EXPECT_EQ(e->host, c.host);
        EXPECT_EQ(e->port, c.port);
    }
}

TEST(GdbServerListen, AnAddressInUseOrUnknownIsAnErrorNamingIt) {
    FakeTarget target;
    GdbServer first(target), second(target), third(target);
    std::string error;
    ASSERT_TRUE(first.listen({"127.0.0.1", 0}, error)) << error;
    EXPECT_EQ(first.address(), "127.0.0.1:" + std::to_string(first.port()));
    // The port is still held by `first`, so this has to fail, and the message has to name the
    // address that was asked for.
    EXPECT_FALSE(second.listen({"127.0.0.1", first.port()}, error));
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(first.port())), std::string::npos) << error;
    EXPECT_FALSE(second.listening());
    EXPECT_EQ(second.wait_fd(), -1);
    // The .invalid domain is reserved so that it never resolves, which makes this failure
    // independent of the network.
    EXPECT_FALSE(third.listen({"no-such-host.invalid", 0}, error));
    EXPECT_NE(error.find("no-such-host.invalid"), std::string::npos) << error;
}

// GDB's first packets wait until the machine stands; then '?' says it stopped with
// a trap, with the registers GDB looks at first.
TEST(GdbServerConnection, AConnectionStopsTheMachineBeforeAnswering) {
    FakeTarget target;
    target.running = true;  // the machine runs when the debugger comes
    // The connection's interrupt therefore has no effect until the test sets a pending stop
    // further down.
    target.halts_at_once = false;
    target.regs[gdb::kA0 + 6] = 0x00001230;
    target.regs[gdb::kSp] = 0x00002000;
    target.regs[gdb::kPc] = 0x00FF0010;
    GdbServer server(target);
    std::string error;
    ASSERT_TRUE(server.listen({"127.0.0.1", 0}, error)) << error;
    Client client(server);
    ASSERT_TRUE(client.connected());
    client.send("qSupported:multiprocess+;swbreak+");
    client.send("?");
    // Not even a '+' may come, so the packets are left unacknowledged until the stop. Both
    // acknowledgements arrive later, which is why the count at the end is 2.
    EXPECT_EQ(client.drain(), "") << "nothing is answered while the machine runs";
    EXPECT_TRUE(server.connected());
    EXPECT_EQ(target.interrupts, 1);
    target.pending = Stop{Stop::Reason::kSignal, gdb::kSigInt};
    const std::string features = client.reply().value_or("");
    for (const char* f : {"PacketSize=4000", "qXfer:features:read+", "QStartNoAckMode+", "swbreak+", "hwbreak+"})
        EXPECT_NE(features.find(f), std::string::npos) << f << " in " << features;
    // Register numbers and values are in hex: 0e is 14 (fp), 0f is 15 (sp) and 11 is 17 (pc). The
    // signal is 05, a trap, although the target itself reported SIGINT for the connection's
    // interrupt.
    EXPECT_EQ(client.reply().value_or(""), "T050e:00001230;0f:00002000;11:00ff0010;thread:1;");
    EXPECT_EQ(client.acks, 2);
}

TEST_F(GdbServerTest, SmallQueriesAnswerForTheOneThread) {
    struct Case {
        const char* packet;
        const char* reply;
    } cases[] = {
        {"qAttached", "1"},
        {"qAttached:1", "1"},
        {"qC", "QC1"},
        {"qfThreadInfo", "m1"},
        {"qsThreadInfo", "l"},
        {"Hg0", "OK"},
        {"Hc-1", "OK"},
        {"Hgp1.1", "OK"},
        {"Hg2", "E01"},
        {"T1", "OK"},
        {"qSymbol::", "OK"},
        {"vMustReplyEmpty", ""},
        {"qTStatus", ""},
        {"vCont?", "vCont;c;C;s;S"},
        {"!", ""},
        {"qOffsets", ""},
        {"Z9,1000,2", ""},
        {"p12", "E01"},
        {"pzz", "E01"},
        {"m10000", "E01"},
    };
    // Numbers in packets are hex, so p12 asks for register 18, one past the last. "m10000" is E01
    // because its length is missing; with a length, the same address gives the bus error E03.
    for (const Case& c : cases) EXPECT_EQ(ask(c.packet), c.reply) << c.packet;
}

// Whatever a packet holds, it gets a reply (an error or the empty "not supported")
// and the session goes on.
TEST_F(GdbServerTest, MalformedPacketsGetAnErrorOrNothing) {
    const std::vector<std::string> packets = {
        "H",
        "Hg",
        "T",
        "p",
        "P",
        "P=",
        "m",
        "m,",
        "M",
        "M1,1",
        "M1,1:",
        "X",
        "X1,2:}",
        "Z",
        "Z0,",
        "z0,1,",
        "G",
        "Gxyz",
        "c1,2",

        "vCont;",
        "vCont;x",
        "vCont;s:p2.1",
        "qXfer",
        "qXfer:features:read:",
        "qXfer:features:read:target.xml:1",
        "qXfer:features:read:target.xml:zz,1",
        "vKil",
        "vFile:open:2f6574632f706173737764,0,0",
        "q",
        "Q",
        "\x7f",
        "}}}}",
        "m ffffffff,ffffffff",
        "mffffffff,10",
        "Z2,ffffffff,ffffffff",
    };
    for (const std::string& p : packets) {
        const std::optional<std::string> reply = (client->send(p), client->reply());
        ASSERT_TRUE(reply.has_value()) << p;
        // An 'l' is accepted too, as it is how a qXfer read says that no data is left.
        EXPECT_TRUE(reply->empty() || (*reply)[0] == 'E' || *reply == "OK" || (*reply)[0] == 'l')
            << p << " -> " << *reply;
    }
    // Also shows that requests and replies are still in step: a surplus reply to one of the
    // packets above would be read here in place of QC1.
    EXPECT_EQ(ask("qC"), "QC1");
    EXPECT_TRUE(server.connected());
}

TEST_F(GdbServerTest, RegistersReadAndWriteInGdbsOrder) {
    // Gives each register a value of its own whose bytes are not all equal, so a wrong register
    // order or byte order shows. Register 17 holds 0x11111111 + 0x100 = 0x11111211.
    for (int n = 0; n < gdb::kRegisterCount; ++n) target.regs[size_t(n)] = 0x01010101u * uint32_t(n) + 0x100;
    std::string expected;
    for (int n = 0; n < gdb::kRegisterCount; ++n) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", target.regs[size_t(n)]);
        expected += hex;
    }
    EXPECT_EQ(ask("g"), expected);
    EXPECT_EQ(ask("p11"), "11111211");  // pc, register 17
    EXPECT_EQ(ask("p10"), "10101110");  // ps
    EXPECT_EQ(ask("P3=deadbeef"), "OK");
    EXPECT_EQ(target.regs[3], 0xDEADBEEFu);
    EXPECT_EQ(ask("P11=00fe0000"), "OK");
    EXPECT_EQ(target.regs[gdb::kPc], 0x00FE0000u);
    // Malformed writes change nothing.
    for (const char* bad : {"P12=00000000", "P3=1234", "P3", "P3=xyzxyzxy"}) EXPECT_EQ(ask(bad), "E01") << bad;
    EXPECT_EQ(target.regs[3], 0xDEADBEEFu);

    std::string all;
    for (int n = 0; n < gdb::kRegisterCount; ++n) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", 0xA0000000u + uint32_t(n));
        all += hex;
    }
    // G takes exactly all 18 registers of eight digits each, 144 digits. The two calls after the
    // check send one register too many and one and a half registers.
    EXPECT_EQ(ask("G" + all), "OK");
    for (int n = 0; n < gdb::kRegisterCount; ++n) EXPECT_EQ(target.regs[size_t(n)], 0xA0000000u + uint32_t(n));
    EXPECT_EQ(ask("G" + all + "00000000"), "E01");  // one register too many
    EXPECT_EQ(ask("G" + all.substr(0, 12)), "E01");
}

TEST_F(GdbServerTest, MemoryReadsAndWritesAsTheTargetAllows) {
    for (uint32_t i = 0; i < 16; ++i) target.memory[0x100 + i] = uint8_t(0xF0 + i);
    EXPECT_EQ(ask("m100,4"), "f0f1f2f3");
    EXPECT_EQ(ask("m10e,2"), "feff");
    // A read running into the bus error gives the bytes before it; one starting
    // there is an error.
    target.memory[0xFFFE] = 0x12;
    target.memory[0xFFFF] = 0x34;
    EXPECT_EQ(ask("mfffe,8"), "1234");
    EXPECT_EQ(ask("m10000,2"), "E03");
    EXPECT_EQ(ask("m100,0"), "");
    // A large read is cut to what a packet holds.
    const std::string big = ask("m0,10000");
    // The 64 KB asked for would take 131072 hex digits. The answer must be cut at a whole byte,
    // hence the even size, and the 4 added below stands for '$', '#' and the two checksum digits.
    EXPECT_EQ(big.size() % 2, 0u);
    EXPECT_LE(big.size() + 4, GdbServer::kPacketSize);
    EXPECT_GT(big.size(), GdbServer::kPacketSize / 2);

    EXPECT_EQ(ask("M200,3:a1b2c3"), "OK");
    EXPECT_EQ(target.memory[0x200], 0xA1);
    EXPECT_EQ(target.memory[0x202], 0xC3);
    for (const char* bad : {"M200,3:a1b2", "M200,2:a1b", "M200,1:zz", "M200:a1", "Mxyz,1:00"})
        EXPECT_EQ(ask(bad), "E01") << bad;
    EXPECT_EQ(target.memory[0x200], 0xA1) << "a malformed write writes nothing";
    // The second byte would land at 0x10000, where the target refuses it. A refusal by the target
    // is E03, while a packet that cannot be parsed is E01.
    EXPECT_EQ(ask("Mffff,2:0102"), "E03");

    // X carries binary data, with $ # } * escaped by } and the byte XOR 0x20.
    EXPECT_EQ(ask("X300,0:"), "OK");
    // The length 6 counts the bytes after unescaping; ten are sent. 0x03 XOR 0x20 is 0x23 '#',
    // 0x04 gives '$', ']' gives '}' and 0x0a gives '*'. The zero is appended as a character
    // because it would end a string literal.
    const std::string binary = std::string("X300,6:") + '\x00' + "}\x03" + "}\x04" + "}]" + "}\x0a" + '\xff';
    EXPECT_EQ(ask(binary), "OK");
    const uint8_t written[] = {0x00, '#', '$', '}', '*', 0xFF};
    for (size_t i = 0; i < sizeof written; ++i) EXPECT_EQ(target.memory[0x300 + i], written[i]) << i;
}

TEST_F(GdbServerTest, BreakpointsAndWatchpointsReachTheTargetOnce) {
    EXPECT_EQ(ask("Z0,1000,2"), "OK");
    EXPECT_EQ(ask("Z0,1000,2"), "OK");  // GDB may insert one again
    EXPECT_EQ(ask("Z1,2000,2"), "OK");
    EXPECT_EQ(ask("Z2,3000,4"), "OK");
    EXPECT_EQ(ask("Z3,3004,2"), "OK");
    EXPECT_EQ(ask("Z4,3008,1;X2,00"), "OK");  // conditions are not offered: ignored
    const std::vector<FakeTarget::Inserted> expected = {{PointType::kSoftware, 0x1000, 2},
                                                        {PointType::kHardware, 0x2000, 2},
                                                        {PointType::kWrite, 0x3000, 4},
                                                        {PointType::kRead, 0x3004, 2},
                                                        {PointType::kAccess, 0x3008, 1}};
    // Five entries for six insertions: the repeated Z0 was answered with OK but must not reach the
    // target again, which would have stored it twice.
    EXPECT_EQ(target.points, expected);
    EXPECT_EQ(ask("z2,3000,4"), "OK");
    EXPECT_EQ(ask("z2,3000,4"), "E01");  // not there any more
    EXPECT_EQ(target.points.size(), 4u);
    for (const char* bad : {"Z0,1000", "Z0", "Zx,1000,2", "Z0,qq,2"}) EXPECT_EQ(ask(bad), "E01") << bad;
    // The target's own limit.
    target.max_points = target.points.size();
    EXPECT_EQ(ask("Z0,4000,2"), "E01");
}

TEST_F(GdbServerTest, ContinueAndStepReplyWhenTheMachineStops) {
    target.regs[gdb::kPc] = 0x1000;
    // A step: the reply comes from the same poll that ran it.
    EXPECT_EQ(ask("s"), "T050e:00000000;0f:00000000;11:00001002;thread:1;");
    EXPECT_EQ(target.steps, 1);
    // s and c with an address start there.
    EXPECT_EQ(ask("s2000"), "T050e:00000000;0f:00000000;11:00002002;thread:1;");
    EXPECT_EQ(ask("S05;3000"), "T050e:00000000;0f:00000000;11:00003002;thread:1;");
    // The first action that fits thread 1 counts, so this is a step and the trailing c does not
    // turn it into a continue. It goes on from 0x3002 to 0x3004.
    EXPECT_EQ(ask("vCont;s:1;c"), "T050e:00000000;0f:00000000;11:00003004;thread:1;");
    EXPECT_EQ(target.steps, 4);
    EXPECT_EQ(ask("vCont;c:2"), "E01");  // no action for our thread
    EXPECT_EQ(ask("sxyz"), "E01");

    struct Case {
        const char* packet;
        Stop stop;
        const char* reason;
    } cases[] = {
        {"c", {Stop::Reason::kBreakpoint, gdb::kSigTrap, PointType::kSoftware}, "swbreak:;"},
        {"vCont;c", {Stop::Reason::kBreakpoint, gdb::kSigTrap, PointType::kHardware}, "hwbreak:;"},
        {"C05", {Stop::Reason::kWatchpoint, gdb::kSigTrap, PointType::kWrite, 0x3002}, "watch:3002;"},
        {"c", {Stop::Reason::kWatchpoint, gdb::kSigTrap, PointType::kRead, 0xE8E001}, "rwatch:e8e001;"},
        {"vCont;C05:1", {Stop::Reason::kWatchpoint, gdb::kSigTrap, PointType::kAccess, 0}, "awatch:0;"},
        {"c4000", {Stop::Reason::kSignal, gdb::kSigTrap}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet);
        const int resumes = target.resumes;
        client->send(c.packet);
        // The single '+' acknowledges the command; the stop reply may follow only once the machine
        // has stopped.
        EXPECT_EQ(client->drain(), "+") << "no reply while the machine runs";
        EXPECT_EQ(target.resumes, resumes + 1);
        EXPECT_TRUE(server.target_running());
        // Nothing happens until the server is polled again, which the reply() below does.
        target.pending = c.stop;
        // The fake machine does not move its PC while it runs here, so it stays where the last
        // step left it, at 0x3004. c4000 sets another PC and is therefore the last case. The
        // std::string makes this a comparison of text instead of pointers.
        const std::string pc = c.packet == std::string("c4000") ? "00004000" : "00003004";
        EXPECT_EQ(client->reply().value_or(""), "T050e:00000000;0f:00000000;11:" + pc + ";thread:1;" + c.reason);
        EXPECT_FALSE(server.target_running());
        // '?' tells the same stop again.
        EXPECT_EQ(ask("?"), "T050e:00000000;0f:00000000;11:" + pc + ";thread:1;" + c.reason);
    }
}

TEST_F(GdbServerTest, CtrlCStopsARunningMachineWithSigint) {
    client->send("c");
    client->drain();
    // The server asks for a stop at each new connection, even though this machine was already
    // standing.
    EXPECT_EQ(target.interrupts, 1);  // the connection's
    client->send_raw("\x03");
    EXPECT_EQ(client->reply().value_or("").substr(0, 3), "T02");
    EXPECT_EQ(target.interrupts, 2);
    // Ctrl-C while the machine stands does nothing.
    client->send_raw("\x03");
    EXPECT_EQ(client->drain(), "");
    EXPECT_EQ(target.interrupts, 2);
}

TEST_F(GdbServerTest, DamagedPacketsAreRefusedAndOursResent) {
    // The right checksum would be 67, so the packet is refused with '-' and is neither
    // acknowledged nor carried out.
    client->send_raw("$g#00");
    EXPECT_EQ(client->drain(), "-");
    client->send_raw("$m0,1#zz");
    EXPECT_EQ(client->drain(), "-");
    EXPECT_EQ(ask("m0,1"), "00");
    // The debugger asks for our last packet again.
    client->send_raw("-");
    // The packet comes back byte for byte as reply() last saved it, with no '+' before it, because
    // a '-' is not a packet to acknowledge.
    EXPECT_EQ(client->drain(), client->last_framed);
    // Noise between packets is skipped.
    client->send_raw("xyz");
    EXPECT_EQ(ask("qC"), "QC1");
}

TEST_F(GdbServerTest, NoAckModeDropsTheAcknowledgements) {
    EXPECT_EQ(ask("QStartNoAckMode"), "OK");
    // Read after the OK, since the packet that switches the mode is itself still acknowledged.
    const int acks = client->acks;
    client->acking = false;
    EXPECT_EQ(ask("qC"), "QC1");
    EXPECT_EQ(ask("m0,2"), "0000");
    EXPECT_EQ(client->acks, acks);
    // A new connection starts with them again.
    EXPECT_EQ(ask("D"), "OK");
    EXPECT_TRUE(client->closed_by_server());
    connect();
    client->send("qC");
    EXPECT_EQ(client->reply().value_or(""), "QC1");
    // The count belongs to the new client and starts at zero, so this is the acknowledgement of qC
    // alone.
    EXPECT_EQ(client->acks, 1);
}

// The description, read in pieces as GDB reads it, names the m68k core registers in
// GDB's order and nothing more.
TEST_F(GdbServerTest, TheTargetDescriptionNamesTheCoreRegisters) {
    std::string xml;
    for (uint32_t offset = 0;;) {
        char packet[80];
        // Offset and length are both printed in hex, so the decimal 100 asks for 0x64 bytes at a
        // time.
        std::snprintf(packet, sizeof packet, "qXfer:features:read:target.xml:%x,%x", offset, 100);
        const std::string part = ask(packet);
        ASSERT_FALSE(part.empty());
        ASSERT_TRUE(part[0] == 'm' || part[0] == 'l') << part;
        // The first character only says whether more follows (m) or this was the last piece (l);
        // it is neither part of the text nor counted in the offset.
        xml += part.substr(1);
        offset += uint32_t(part.size() - 1);
        if (part[0] == 'l') break;
        // Ends the test if the server never marks a piece as the last one.
        ASSERT_LT(offset, 100000u);
    }
    EXPECT_NE(xml.find("<architecture>m68k</architecture>"), std::string::npos);
    EXPECT_NE(xml.find("<feature name=\"org.gnu.gdb.m68k.core\">"), std::string::npos);
    size_t at = 0;
    for (const char* name :
         {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1", "a2", "a3", "a4", "a5", "fp", "sp", "ps", "pc"}) {
        // Each search starts where the previous name was found, so a register that is present but
        // out of order fails as well.
        const size_t found = xml.find(std::string("name=\"") + name + "\" bitsize=\"32\"", at);
        ASSERT_NE(found, std::string::npos) << name << " in order";
        at = found;
    }
    EXPECT_EQ(xml.find("fp0"), std::string::npos);
    EXPECT_EQ(ask("qXfer:features:read:target.xml:ffff,10"), "l");
    EXPECT_EQ(ask("qXfer:features:read:other.xml:0,10"), "E00");
    EXPECT_EQ(ask("qXfer:features:read:target.xml"), "E01");
}

TEST_F(GdbServerTest, DetachRemovesThePointsAndLetsTheMachineRun) {
    EXPECT_EQ(ask("Z0,1000,2"), "OK");
    EXPECT_EQ(ask("Z2,2000,4"), "OK");
    EXPECT_EQ(ask("D;1"), "OK");
    EXPECT_TRUE(client->closed_by_server());
    EXPECT_TRUE(target.points.empty());
    EXPECT_EQ(target.detaches, 1);
    EXPECT_TRUE(target.running);
    EXPECT_FALSE(server.connected());
    // The server goes on listening for the next debugger.
    connect();
    // One interrupt for each of the two connections. The detach had left the machine running, so
    // this second one really stops it.
    EXPECT_EQ(target.interrupts, 2);
    EXPECT_EQ(ask("?").substr(0, 3), "T05");
}

TEST_F(GdbServerTest, KillEndsTheSessionWithoutADetach) {
    struct Case {
        const char* packet;
        bool replies;
    } cases[] = {{"k", false}, {"vKill;1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet);
        const int kills = target.kills;
        EXPECT_EQ(ask("Z0,1000,2"), "OK");
        client->send(c.packet);
        if (c.replies) {
            EXPECT_EQ(client->reply().value_or(""), "OK");
        }
        EXPECT_TRUE(client->closed_by_server());
        EXPECT_EQ(target.kills, kills + 1);
        // The points are taken out of the target as on a detach, but the target must hear only of
        // the kill: a detach would set the machine running.
        EXPECT_EQ(target.detaches, 0);
        EXPECT_TRUE(target.points.empty());
        connect();
    }
}

TEST_F(GdbServerTest, ALostConnectionIsADetach) {
    EXPECT_EQ(ask("Z0,1000,2"), "OK");
    client->send("c");
    // Polls the server long enough for it to take the c, so the connection is lost while the
    // machine runs.
    client->drain();
    client->close();
    // The client's socket is closed, so the server is polled directly here until it notices.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (server.connected() && std::chrono::steady_clock::now() < until) server.poll(1);
    EXPECT_FALSE(server.connected());
    EXPECT_TRUE(target.points.empty());
    EXPECT_EQ(target.detaches, 1);
}

TEST_F(GdbServerTest, TheEndOfTheRunTellsAWaitingDebuggerItExited) {
    EXPECT_EQ(ask("Z0,1000,2"), "OK");
    client->send("c");
    client->drain();
    // Called by the side that runs the machine, not by the debugger. The status 0 reaches the
    // waiting debugger as W00, and the server then closes the connection.
    server.target_exited(0);
    EXPECT_EQ(client->reply().value_or(""), "W00");
    EXPECT_TRUE(client->closed_by_server());
    EXPECT_TRUE(target.points.empty());
    EXPECT_EQ(target.detaches, 0);
}

TEST_F(GdbServerTest, ASecondDebuggerIsTurnedAway) {
    Client second(server);
    // Connecting succeeds because the system accepts on behalf of the listening socket; the server
    // closes the connection once it is polled.
    ASSERT_TRUE(second.connected());
    EXPECT_TRUE(second.closed_by_server());
    EXPECT_EQ(ask("qC"), "QC1");
    // Still the first connection's interrupt: turning the second debugger away must not disturb
    // the machine.
    EXPECT_EQ(target.interrupts, 1);
}

// gdb-multiarch itself against the scripted machine: the description is taken,
// the registers have GDB's m68k names, and break, step and continue work.
TEST(GdbServerWithGdb, GdbMultiarchRunsASession) {
    if (!test::gdb_available()) GTEST_SKIP() << "gdb-multiarch is not installed";
    FakeTarget target;
    // GDB's continue needs a machine that gets somewhere on its own, as no test code sets a
    // pending stop while GDB runs.
    target.runs_to_breakpoints = true;
    target.regs[gdb::kPc] = 0x1000;
    target.regs[gdb::kSp] = 0x8000;
    target.regs[gdb::kPs] = 0x2700;
    target.regs[3] = 0x12345678;
    for (uint32_t i = 0; i < 4; ++i) target.memory[0x40 + i] = uint8_t(0xC0 + i);
    for (uint32_t a = 0x1000; a < 0x1100; a += 2) {  // NOPs for the disassembly
        target.memory[a] = 0x4E;
        target.memory[a + 1] = 0x71;
    }
    GdbServer server(target);
    std::string error;
    ASSERT_TRUE(server.listen({"127.0.0.1", 0}, error)) << error;
    // GDB runs as a separate program, and the server gets its turns from the callback passed as
    // the last argument; without those polls GDB's packets would stay unanswered.
    const test::GdbResult r =
        test::run_gdb(test::remote_session(server.address(),
                                           {"printf \"d3=%x pc=%x ps=%x\\n\", $d3, $pc, $ps",
                                            "printf \"sp=%x fp=%x\\n\", $sp, $fp", "x/4xb 0x40", "set $d1 = 0xcafe",
                                            "stepi", "printf \"after step pc=%x\\n\", $pc", "break *0x1010", "continue",
                                            "printf \"at break pc=%x\\n\", $pc", "info registers d1", "detach"}),
                      [&] { server.poll(5); });
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_NE(r.output.find("d3=12345678 pc=1000 ps=2700"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("sp=8000 fp=0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0xc0\t0xc1\t0xc2\t0xc3"), std::string::npos) << r.output;
    // Checked in the target itself, so the value GDB was told to set did arrive there and was not
    // merely kept by GDB.
    EXPECT_EQ(target.regs[1], 0xCAFEu);
    EXPECT_NE(r.output.find("after step pc=1002"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("at break pc=1010"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Breakpoint 1, 0x00001010"), std::string::npos) << r.output;
    EXPECT_EQ(target.detaches, 1);
    // GDB's breakpoint at 0x1010 must not be left behind in the machine after the detach.
    EXPECT_TRUE(target.points.empty());
}

}  // namespace
}  // namespace mivoda
