// A GDB remote serial protocol server, so that GDB (gdb-multiarch with the m68k
// architecture) can debug the machine over TCP: registers, memory, breakpoints,
// watchpoints, stepping, continuing, interrupting and detaching.
//
// The server drives a `gdb::Target`, a small interface the front end implements
// over the machine's debugger, and runs on the front end's own loop: nothing
// happens behind its back. `poll` is called between frames (and while the machine
// stands, it may wait there for the debugger); it accepts a connection, answers the
// packets that arrived and, while the machine runs for the debugger, looks whether
// it has stopped and tells the debugger why. No thread, no signal: the sockets are
// non-blocking, and `wait_fd` lets a toolkit's event loop watch all of them at once.
//
// Anyone who reaches the port controls the machine completely (its memory, its
// registers, what it runs), so it listens on the loopback interface unless told
// otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivoda {

namespace gdb {

// The registers as GDB's m68k target numbers them: d0-d7, a0-a7 (a6 is fp, a7 the
// active stack pointer sp), then the status register (ps) and pc, all 32 bits.
inline constexpr int kD0 = 0;
inline constexpr int kA0 = 8;
inline constexpr int kSp = 15;
inline constexpr int kPs = 16;
inline constexpr int kPc = 17;
inline constexpr int kRegisterCount = 18;

// The kinds of the Z and z packets, in their numbering.
enum class PointType : uint8_t { kSoftware, kHardware, kWrite, kRead, kAccess };
inline constexpr int kPointTypes = 5;

// The signals GDB is told in stop replies, in its remote numbering.
inline constexpr uint8_t kSigInt = 2;
inline constexpr uint8_t kSigTrap = 5;

// Why the machine stopped.
struct Stop {
    enum class Reason : uint8_t {
        kSignal,      // `signal` alone (a step done, a pause)
        kBreakpoint,  // a software or hardware breakpoint of the debugger's: `point`
        kWatchpoint,  // a watchpoint of the debugger's: `point`, and the data `address`
    };
    Reason reason = Reason::kSignal;
    uint8_t signal = kSigTrap;
    PointType point = PointType::kSoftware;
    uint32_t address = 0;
};

// The machine as the server sees it. Every call comes from the front end's loop
// between frames (inside `GdbServer::poll`).
class Target {
public:
    virtual uint32_t read_register(int number) = 0;
    virtual void write_register(int number, uint32_t value) = 0;
    // A byte as the CPU would see it; false where the CPU would take a bus error.
    virtual bool read_memory(uint32_t address, uint8_t& value) = 0;
    virtual bool write_memory(uint32_t address, uint8_t value) = 0;
    // The debugger's breakpoints and watchpoints; false when the machine cannot
    // take one more (or that one).
    virtual bool insert_point(PointType type, uint32_t address, uint32_t length) = 0;
    virtual bool remove_point(PointType type, uint32_t address, uint32_t length) = 0;
    // The machine goes on from where it stands, for one instruction when `step`.
    virtual void resume(bool step) = 0;
    // The machine is to stop where it stands, soon.
    virtual void interrupt() = 0;
    // Once the machine stands after a resume or an interrupt: why. Nothing while it runs.
    virtual std::optional<Stop> stopped() = 0;
    // The debugger leaves (its points are removed already): the machine runs on.
    virtual void detach() = 0;
    // The debugger asks to end the program (its points are removed already).
    virtual void kill() = 0;

protected:
    ~Target() = default;
};

}  // namespace gdb

// Where the server listens: `[HOST:]PORT`, HOST a name or an address (an IPv6
// address in brackets), localhost when left out; PORT 0 takes any free port.
struct GdbEndpoint {
    std::string host = "localhost";
    uint16_t port = 0;
};
// Nothing when `text` is not of that form.
std::optional<GdbEndpoint> parse_gdb_endpoint(std::string_view text);

class GdbServer {
public:
    // The largest packet exchanged, in bytes (told to GDB in hex in qSupported).
    static constexpr size_t kPacketSize = 0x4000;

    explicit GdbServer(gdb::Target& target);
    ~GdbServer();
    GdbServer(const GdbServer&) = delete;
    GdbServer& operator=(const GdbServer&) = delete;

    // Opens the listening sockets (every address the host name has); false, with
    // the reason in `error`, when none can be opened.
    bool listen(const GdbEndpoint& endpoint, std::string& error);
    bool listening() const { return listeners_ > 0; }
    // The port listened on (the one chosen for port 0) and "HOST:PORT" of the first
    // address, as a debugger would name it.
    uint16_t port() const { return port_; }
    const std::string& address() const { return address_; }
    // A descriptor that is readable whenever `poll` has something to read (a new
    // connection, data from the debugger); -1 before `listen`.
    int wait_fd() const { return epoll_fd_; }

    // Does everything that is due: reports a stop of the machine the debugger waits
    // for, accepts a connection, answers the packets that arrived. When nothing was
    // due it first waits up to `timeout_ms` (-1: as long as it takes) for the
    // debugger.
    void poll(int timeout_ms = 0);
    // A debugger is connected.
    bool connected() const { return client_ >= 0; }
    // The machine runs for the debugger, which waits for it to stop.
    bool target_running() const { return state_ != State::kStopped; }
    // The machine's program has ended (the run is over): a debugger waiting for a
    // stop is told so, with `status`, and the connection is closed.
    void target_exited(uint8_t status);
    // Closes the connection and the listening sockets (the points are removed and
    // the machine runs on, as at a detach).
    void close();

private:
    enum class State : uint8_t {
        kStopped,  // the machine stands; the debugger sends commands
        kRunning,  // the debugger waits for a stop reply
        kHalting,  // just connected: the machine is to stop before the first reply
    };
    struct Point {
        gdb::PointType type = gdb::PointType::kSoftware;
        uint32_t address = 0;
        uint32_t length = 0;
        bool used = false;
    };
    static constexpr int kMaxPoints = 64;
    static constexpr int kMaxListeners = 2;

    void accept_client();
    void read_client();
    // Takes the complete packets out of `in_`, as far as the state lets them be answered.
    void process_input();
    void handle_packet(std::string_view packet);
    void drop_client(bool resume_target);
    void check_stop();
    void send_packet(std::string_view payload);
    void send_raw(std::string_view bytes);
    void send_stop_reply();
    void resume(bool step, std::string_view address);

    void read_registers();
    void write_registers(std::string_view hex);
    void read_one_register(std::string_view args);
    void write_one_register(std::string_view args);
    void read_memory(std::string_view args);
    void write_memory(std::string_view args, bool binary);
    void point(bool insert, std::string_view args);
    void v_cont(std::string_view args);
    void query(std::string_view packet);
    void remove_all_points();

    gdb::Target& target_;
    int epoll_fd_ = -1;
    std::array<int, kMaxListeners> listen_fds_{-1, -1};
    int listeners_ = 0;
    uint16_t port_ = 0;
    std::string address_;
    int client_ = -1;

    bool no_ack_ = false;
    State state_ = State::kStopped;
    gdb::Stop last_stop_;
    std::string in_;           // bytes received, not yet taken
    std::string out_;          // the reply being built
    std::string last_packet_;  // the last packet sent, framed, for a retransmission
    std::array<Point, kMaxPoints> points_{};
};

}  // namespace mivoda
