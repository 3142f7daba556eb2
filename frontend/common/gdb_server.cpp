#include "frontend/common/gdb_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mivoda {

namespace {

// The target description GDB reads (qXfer:features:read:target.xml): the m68k core
// registers by the names GDB's m68k support looks for, and no floating point unit,
// which the 68000 does not have.
constexpr std::string_view kTargetXml =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
    "<target version=\"1.0\">\n"
    "  <architecture>m68k</architecture>\n"
    "  <feature name=\"org.gnu.gdb.m68k.core\">\n"
    "    <reg name=\"d0\" bitsize=\"32\" regnum=\"0\"/>\n"
    "    <reg name=\"d1\" bitsize=\"32\"/>\n"
    "    <reg name=\"d2\" bitsize=\"32\"/>\n"
    "    <reg name=\"d3\" bitsize=\"32\"/>\n"
    "    <reg name=\"d4\" bitsize=\"32\"/>\n"
    "    <reg name=\"d5\" bitsize=\"32\"/>\n"
    "    <reg name=\"d6\" bitsize=\"32\"/>\n"
    "    <reg name=\"d7\" bitsize=\"32\"/>\n"
    "    <reg name=\"a0\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a1\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a2\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a3\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a4\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a5\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"fp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"ps\" bitsize=\"32\"/>\n"
    "    <reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
    "  </feature>\n"
    "</target>\n";

// swbreak+ and hwbreak+: the stop replies say when a breakpoint of the debugger's
// stopped the machine. Without them GDB would take the PC of every SIGTRAP stop for
// one past a trap instruction (as a 68000 breakpoint of its own leaves it) and move
// it back by two bytes onto a breakpoint it finds there; this machine stops before
// the instruction at a breakpoint and moves nothing.
constexpr std::string_view kFeatures =
    "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+";

constexpr char kHexDigits[] = "0123456789abcdef";
// The one thread GDB is told of.
constexpr std::string_view kThread = "1";
// How long a reply may wait for room in the socket before the debugger is given up.
constexpr int kSendTimeoutMs = 2000;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hexadecimal number making up the whole of `text` (at most 32 bits).
bool parse_hex(std::string_view text, uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        const int d = hex_value(c);
        if (d < 0) return false;
        v = v << 4 | uint32_t(d);
    }
    value = v;
    return true;
}

void append_hex8(std::string& out, uint8_t value) {
    out += kHexDigits[value >> 4];
    out += kHexDigits[value & 15];
}

void append_hex32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) append_hex8(out, uint8_t(value >> shift));
}

// Without leading zeros, as addresses are written.
void append_hex(std::string& out, uint32_t value) {
    bool digits = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned d = (value >> shift) & 15;
        if (d != 0 || digits || shift == 0) {
            out += kHexDigits[d];
            digits = true;
        }
    }
}

// `text` split at the first `separator`; false when there is none.
bool split(std::string_view text, char separator, std::string_view& head, std::string_view& tail) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return false;
    head = text.substr(0, at);
    tail = text.substr(at + 1);
    return true;
}

// "ADDR,LENGTH" in hex.
bool parse_range(std::string_view text, uint32_t& address, uint32_t& length) {
    std::string_view a, l;
    return split(text, ',', a, l) && parse_hex(a, address) && parse_hex(l, length);
}

bool needs_escape(char c) { return c == '$' || c == '#' || c == '}' || c == '*'; }

// The thread ids GDB may give an action or a command that mean the one thread:
// none, "-1" (all), "0" (any), "1", and the same with a process "p1." or "p-1.".
bool our_thread(std::string_view id) {
    if (id.empty()) return true;
    if (id[0] == 'p') {
        std::string_view process, thread;
        if (!split(id.substr(1), '.', process, thread)) return process == "1" || process == "-1";
        if (process != "1" && process != "-1") return false;
        id = thread;
    }
    return id == "-1" || id == "0" || id == kThread;
}

}  // namespace

std::optional<GdbEndpoint> parse_gdb_endpoint(std::string_view text) {
    GdbEndpoint endpoint;
    std::string_view port = text;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        endpoint.host = std::string(text.substr(1, close - 1));
        if (endpoint.host.empty()) return std::nullopt;
        port = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        const std::string_view host = text.substr(0, colon);
        // A bare IPv6 address would be read wrongly: it must come in brackets.
        if (host.find(':') != std::string_view::npos) return std::nullopt;
        if (!host.empty()) endpoint.host = std::string(host);
        port = text.substr(colon + 1);
    }
    if (port.empty() || port.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint32_t(c - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    endpoint.port = uint16_t(value);
    return endpoint;
}

GdbServer::GdbServer(gdb::Target& target) : target_(target) {
    // Room for the largest packet both ways, so that a session does not allocate.
    in_.reserve(2 * kPacketSize);
    out_.reserve(kPacketSize);
    last_packet_.reserve(kPacketSize + 4);
}

GdbServer::~GdbServer() { close(); }

bool GdbServer::listen(const GdbEndpoint& endpoint, std::string& error) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(endpoint.port);
    if (const int rc = getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = endpoint.host + ": " + gai_strerror(rc);
        return false;
    }
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) {
        error = std::strerror(errno);
        freeaddrinfo(found);
        return false;
    }
    for (addrinfo* a = found; a && listeners_ < kMaxListeners; a = a->ai_next) {
        // The second address (IPv6 after IPv4, say) takes the port the first was given.
        sockaddr_storage address{};
        std::memcpy(&address, a->ai_addr, a->ai_addrlen);
        if (listeners_ > 0) {
            if (a->ai_family == AF_INET) reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port_);
            if (a->ai_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port_);
        }
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = std::strerror(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (a->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), a->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            continue;
        }
        if (listeners_ == 0) {
            sockaddr_storage bound{};
            socklen_t length = sizeof bound;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
            char host[INET6_ADDRSTRLEN] = {};
            if (bound.ss_family == AF_INET6) {
                const auto& in6 = reinterpret_cast<const sockaddr_in6&>(bound);
                port_ = ntohs(in6.sin6_port);
                ::inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
                address_ = "[" + std::string(host) + "]:" + std::to_string(port_);
            } else {
                const auto& in4 = reinterpret_cast<const sockaddr_in&>(bound);
                port_ = ntohs(in4.sin_port);
                ::inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
                address_ = std::string(host) + ":" + std::to_string(port_);
            }
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event);
        listen_fds_[size_t(listeners_++)] = fd;
    }
    freeaddrinfo(found);
    if (listeners_ == 0) {
        error = endpoint.host + ":" + service + ": " + error;
        close();
        return false;
    }
    return true;
}

void GdbServer::close() {
    if (client_ >= 0) drop_client(true);
    for (int& fd : listen_fds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    listeners_ = 0;
    if (epoll_fd_ >= 0) ::close(epoll_fd_);
    epoll_fd_ = -1;
}

void GdbServer::poll(int timeout_ms) {
    if (epoll_fd_ < 0) return;
    bool busy = false;
    if (client_ >= 0 && state_ != State::kStopped) {
        const State before = state_;
        check_stop();
        busy = state_ != before;
    }
    std::array<epoll_event, kMaxListeners + 1> events{};
    int n = ::epoll_wait(epoll_fd_, events.data(), int(events.size()), busy ? 0 : timeout_ms);
    if (n < 0) n = 0;  // a signal: nothing to do this time
    for (int i = 0; i < n; ++i) {
        const int fd = events[size_t(i)].data.fd;
        if (fd == client_)
            read_client();
        else
            accept_client();
    }
    process_input();
    if (client_ >= 0 && state_ != State::kStopped) check_stop();
}

void GdbServer::accept_client() {
    for (int fd : listen_fds_) {
        if (fd < 0) continue;
        const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted < 0) continue;
        // One debugger at a time: another is turned away.
        if (client_ >= 0) {
            ::close(accepted);
            continue;
        }
        const int on = 1;
        ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = accepted;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, accepted, &event);
        client_ = accepted;
        no_ack_ = false;
        in_.clear();
        last_packet_.clear();
        // The debugger begins with the machine standing: it is stopped first, and
        // the debugger's packets wait for that.
        state_ = State::kHalting;
        target_.interrupt();
    }
}

void GdbServer::read_client() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
        if (n > 0) {
            // A debugger that sends more than two packets' worth without one being
            // complete sends garbage: it is dropped, the connection kept.
            if (in_.size() + size_t(n) > in_.capacity()) in_.clear();
            in_.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        // The debugger went away without a word: as a detach.
        drop_client(true);
        return;
    }
}

void GdbServer::process_input() {
    size_t i = 0;
    while (client_ >= 0 && i < in_.size()) {
        const char c = in_[i];
        if (c == '+') {  // an acknowledgement of our last packet
            ++i;
            continue;
        }
        if (c == '-') {  // our last packet arrived damaged
            if (!last_packet_.empty()) send_raw(last_packet_);
            ++i;
            continue;
        }
        if (c == '\x03') {  // Ctrl-C while the machine runs
            if (state_ == State::kRunning) target_.interrupt();
            ++i;
            continue;
        }
        if (c != '$') {
            ++i;
            continue;
        }
        // A packet is answered once the machine stands.
        if (state_ != State::kStopped) break;
        const size_t hash = in_.find('#', i + 1);
        if (hash == std::string::npos || hash + 2 >= in_.size()) break;  // not complete yet
        const std::string_view payload(in_.data() + i + 1, hash - i - 1);
        uint8_t sum = 0;
        for (char p : payload) sum = uint8_t(sum + uint8_t(p));
        const int high = hex_value(in_[hash + 1]), low = hex_value(in_[hash + 2]);
        const bool intact = high >= 0 && low >= 0 && uint8_t(high << 4 | low) == sum;
        i = hash + 3;
        if (!no_ack_) send_raw(intact ? "+" : "-");
        if (!intact) continue;
        handle_packet(payload);
        if (client_ < 0) return;  // the packet ended the session (and emptied `in_`)
    }
    in_.erase(0, i);
}

void GdbServer::handle_packet(std::string_view packet) {
    if (packet.empty()) {
        send_packet("");
        return;
    }
    const std::string_view args = packet.substr(1);
    switch (packet[0]) {
    case '?': send_stop_reply(); return;
    case 'g': read_registers(); return;
    case 'G': write_registers(args); return;
    case 'p': read_one_register(args); return;
    case 'P': write_one_register(args); return;
    case 'm': read_memory(args); return;
    case 'M': write_memory(args, false); return;
    case 'X': write_memory(args, true); return;
    case 'c': resume(false, args); return;
    case 's': resume(true, args); return;
    case 'C':
    case 'S': {
        // The signal is the machine's own business; only the address counts.
        std::string_view signal, address;
        if (!split(args, ';', signal, address)) address = {};
        resume(packet[0] == 'S', address);
        return;
    }
    case 'Z': point(true, args); return;
    case 'z': point(false, args); return;
    case 'D':
        send_packet("OK");
        drop_client(true);
        return;
    case 'k':
        remove_all_points();
        target_.kill();
        drop_client(false);
        return;
    case 'H':  // the thread for later commands: there is one
    case 'T':  // whether a thread is alive: ours is
        // H names the operation first ("Hg", "Hc").
        if (packet[0] == 'H' && args.empty()) {
            send_packet("E01");
            return;
        }
        send_packet(our_thread(args.substr(packet[0] == 'H' ? 1 : 0)) ? "OK" : "E01");
        return;
    case 'v': v_cont(packet); return;
    case 'q':
    case 'Q': query(packet); return;
    default: send_packet(""); return;
    }
}

void GdbServer::query(std::string_view packet) {
    auto starts = [&](std::string_view prefix) { return packet.substr(0, prefix.size()) == prefix; };
    if (starts("qSupported")) {
        send_packet(kFeatures);
    } else if (starts("qXfer:features:read:")) {
        std::string_view rest = packet.substr(std::string_view("qXfer:features:read:").size());
        std::string_view annex, range;
        uint32_t offset = 0, length = 0;
        if (!split(rest, ':', annex, range) || !parse_range(range, offset, length)) {
            send_packet("E01");
            return;
        }
        if (annex != "target.xml") {
            send_packet("E00");
            return;
        }
        length = std::min<uint32_t>(length, uint32_t(kPacketSize / 2));
        if (offset >= kTargetXml.size()) {
            send_packet("l");
            return;
        }
        const std::string_view part = kTargetXml.substr(offset, length);
        std::string& reply = out_;
        reply.clear();
        reply += offset + part.size() >= kTargetXml.size() ? 'l' : 'm';
        for (char c : part) {
            if (needs_escape(c)) {
                reply += '}';
                reply += char(c ^ 0x20);
            } else {
                reply += c;
            }
        }
        send_packet(reply);
    } else if (packet == "QStartNoAckMode") {
        send_packet("OK");
        no_ack_ = true;
    } else if (packet == "qAttached" || starts("qAttached:")) {
        // The machine was there before the debugger: quitting GDB detaches from it.
        send_packet("1");
    } else if (packet == "qC") {
        send_packet("QC1");
    } else if (packet == "qfThreadInfo") {
        send_packet("m1");
    } else if (packet == "qsThreadInfo") {
        send_packet("l");
    } else if (starts("qSymbol")) {
        send_packet("OK");  // no symbols wanted
    } else {
        send_packet("");
    }
}

void GdbServer::v_cont(std::string_view packet) {
    if (packet == "vCont?") {
        send_packet("vCont;c;C;s;S");
        return;
    }
    if (packet.substr(0, 6) == "vKill;" || packet == "vKill") {
        send_packet("OK");
        remove_all_points();
        target_.kill();
        drop_client(false);
        return;
    }
    if (packet.substr(0, 6) != "vCont;") {
        send_packet("");  // vMustReplyEmpty and anything unknown
        return;
    }
    // The first action that applies to the one thread decides.
    std::string_view rest = packet.substr(6);
    while (!rest.empty()) {
        std::string_view action, tail;
        if (!split(rest, ';', action, tail)) {
            action = rest;
            tail = {};
        }
        rest = tail;
        std::string_view kind = action, thread;
        if (!split(action, ':', kind, thread)) thread = {};
        if (!our_thread(thread) || kind.empty()) continue;
        switch (kind[0]) {
        case 'c':
        case 'C': resume(false, {}); return;
        case 's':
        case 'S': resume(true, {}); return;
        default: break;
        }
    }
    send_packet("E01");
}

void GdbServer::resume(bool step, std::string_view address) {
    if (!address.empty()) {
        uint32_t pc = 0;
        if (!parse_hex(address, pc)) {
            send_packet("E01");
            return;
        }
        target_.write_register(gdb::kPc, pc);
    }
    state_ = State::kRunning;
    target_.resume(step);
}

void GdbServer::check_stop() {
    const std::optional<gdb::Stop> stop = target_.stopped();
    if (!stop) return;
    if (state_ == State::kHalting) {
        // Stopped for the debugger that just came: a trap, whatever stopped it.
        last_stop_ = gdb::Stop{};
        state_ = State::kStopped;
        return;
    }
    last_stop_ = *stop;
    state_ = State::kStopped;
    send_stop_reply();
}

void GdbServer::send_stop_reply() {
    std::string& r = out_;
    r.clear();
    r += 'T';
    append_hex8(r, last_stop_.signal);
    // The registers GDB looks at first, so that it need not ask for them.
    for (int n : {gdb::kA0 + 6, gdb::kSp, gdb::kPc}) {
        append_hex8(r, uint8_t(n));
        r += ':';
        append_hex32(r, target_.read_register(n));
        r += ';';
    }
    r += "thread:";
    r += kThread;
    r += ';';
    switch (last_stop_.reason) {
    case gdb::Stop::Reason::kSignal: break;
    case gdb::Stop::Reason::kBreakpoint:
        r += last_stop_.point == gdb::PointType::kHardware ? "hwbreak:;" : "swbreak:;";
        break;
    case gdb::Stop::Reason::kWatchpoint:
        r += last_stop_.point == gdb::PointType::kRead     ? "rwatch:"
             : last_stop_.point == gdb::PointType::kAccess ? "awatch:"
                                                           : "watch:";
        append_hex(r, last_stop_.address);
        r += ';';
        break;
    }
    send_packet(r);
}

void GdbServer::read_registers() {
    std::string& r = out_;
    r.clear();
    for (int n = 0; n < gdb::kRegisterCount; ++n) append_hex32(r, target_.read_register(n));
    send_packet(r);
}

void GdbServer::write_registers(std::string_view hex) {
    if (hex.empty() || hex.size() % 8 != 0 || hex.size() > 8 * size_t(gdb::kRegisterCount)) {
        send_packet("E01");
        return;
    }
    std::array<uint32_t, gdb::kRegisterCount> values{};
    const size_t count = hex.size() / 8;
    for (size_t n = 0; n < count; ++n)
        if (!parse_hex(hex.substr(8 * n, 8), values[n])) {
            send_packet("E01");
            return;
        }
    for (size_t n = 0; n < count; ++n) target_.write_register(int(n), values[n]);
    send_packet("OK");
}

void GdbServer::read_one_register(std::string_view args) {
    uint32_t n = 0;
    if (!parse_hex(args, n) || n >= uint32_t(gdb::kRegisterCount)) {
        send_packet("E01");
        return;
    }
    std::string& r = out_;
    r.clear();
    append_hex32(r, target_.read_register(int(n)));
    send_packet(r);
}

void GdbServer::write_one_register(std::string_view args) {
    std::string_view number, value;
    uint32_t n = 0, v = 0;
    if (!split(args, '=', number, value) || !parse_hex(number, n) || n >= uint32_t(gdb::kRegisterCount) ||
        value.size() != 8 || !parse_hex(value, v)) {
        send_packet("E01");
        return;
    }
    target_.write_register(int(n), v);
    send_packet("OK");
}

void GdbServer::read_memory(std::string_view args) {
    uint32_t address = 0, length = 0;
    if (!parse_range(args, address, length)) {
        send_packet("E01");
        return;
    }
    // A reply holds two digits a byte; GDB asks again for what it did not get.
    length = std::min<uint32_t>(length, uint32_t((kPacketSize - 8) / 2));
    std::string& r = out_;
    r.clear();
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t value = 0;
        if (!target_.read_memory(address + i, value)) break;
        append_hex8(r, value);
    }
    // Nothing readable at the address itself is an error; a read that ends at a
    // bus error gives the bytes before it.
    send_packet(r.empty() && length > 0 ? "E03" : std::string_view(r));
}

void GdbServer::write_memory(std::string_view args, bool binary) {
    std::string_view range, data;
    uint32_t address = 0, length = 0;
    if (!split(args, ':', range, data) || !parse_range(range, address, length)) {
        send_packet("E01");
        return;
    }
    // The bytes first, so that a malformed packet writes nothing.
    std::string& bytes = out_;
    bytes.clear();
    if (binary) {
        for (size_t i = 0; i < data.size(); ++i) {
            char c = data[i];
            if (c == '}') {
                if (++i >= data.size()) break;
                c = char(data[i] ^ 0x20);
            }
            bytes += c;
        }
    } else {
        if (data.size() % 2 != 0) {
            send_packet("E01");
            return;
        }
        for (size_t i = 0; i < data.size(); i += 2) {
            const int high = hex_value(data[i]), low = hex_value(data[i + 1]);
            if (high < 0 || low < 0) {
                send_packet("E01");
                return;
            }
            bytes += char(high << 4 | low);
        }
    }
    if (bytes.size() != length) {
        send_packet("E01");
        return;
    }
    bool ok = true;
    for (uint32_t i = 0; i < length && ok; ++i) ok = target_.write_memory(address + i, uint8_t(bytes[i]));
    send_packet(ok ? "OK" : "E03");
}

void GdbServer::point(bool insert, std::string_view args) {
    // "TYPE,ADDR,KIND", perhaps followed by ";conditions" (not offered, so ignored).
    std::string_view type_text, range;
    uint32_t type = 0, address = 0, length = 0;
    if (const size_t semicolon = args.find(';'); semicolon != std::string_view::npos) args = args.substr(0, semicolon);
    if (!split(args, ',', type_text, range) || !parse_hex(type_text, type) || !parse_range(range, address, length)) {
        send_packet("E01");
        return;
    }
    if (type >= uint32_t(gdb::kPointTypes)) {
        send_packet("");  // a kind not supported
        return;
    }
    const auto kind = gdb::PointType(type);
    Point* same = nullptr;
    Point* free = nullptr;
    for (Point& p : points_) {
        if (p.used && p.type == kind && p.address == address && p.length == length) same = &p;
        if (!p.used && !free) free = &p;
    }
    if (insert) {
        if (same) {  // inserted already: GDB may insert a point again
            send_packet("OK");
            return;
        }
        if (!free || !target_.insert_point(kind, address, length)) {
            send_packet("E01");
            return;
        }
        *free = Point{kind, address, length, true};
        send_packet("OK");
        return;
    }
    if (!same) {
        send_packet("E01");
        return;
    }
    target_.remove_point(kind, address, length);
    same->used = false;
    send_packet("OK");
}

void GdbServer::remove_all_points() {
    for (Point& p : points_) {
        if (!p.used) continue;
        target_.remove_point(p.type, p.address, p.length);
        p.used = false;
    }
}

void GdbServer::drop_client(bool resume_target) {
    if (client_ < 0) return;
    const int fd = client_;
    client_ = -1;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    in_.clear();
    last_packet_.clear();
    no_ack_ = false;
    state_ = State::kStopped;
    if (resume_target) {
        remove_all_points();
        target_.detach();
    }
}

void GdbServer::target_exited(uint8_t status) {
    if (client_ < 0) return;
    if (state_ == State::kRunning) {
        std::string& r = out_;
        r.clear();
        r += 'W';
        append_hex8(r, status);
        send_packet(r);
    }
    remove_all_points();
    drop_client(false);
}

void GdbServer::send_packet(std::string_view payload) {
    if (client_ < 0) return;
    std::string& framed = last_packet_;
    framed.clear();
    framed += '$';
    uint8_t sum = 0;
    for (char c : payload) sum = uint8_t(sum + uint8_t(c));
    framed += payload;
    framed += '#';
    append_hex8(framed, sum);
    send_raw(framed);
}

void GdbServer::send_raw(std::string_view bytes) {
    while (client_ >= 0 && !bytes.empty()) {
        const ssize_t n = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{client_, POLLOUT, 0};
            if (::poll(&p, 1, kSendTimeoutMs) > 0) continue;
        }
        // The debugger cannot be reached: as if it had gone.
        drop_client(true);
    }
}

}  // namespace mivoda
