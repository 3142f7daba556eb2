// Running gdb-multiarch in batch mode against a GDB server, for the tests of the
// remote protocol: the commands go in as -ex arguments, everything GDB prints comes
// back as one text.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mivoda::test {

// Whether gdb-multiarch can be run here.
bool gdb_available();

struct GdbResult {
    bool finished = false;  // GDB ended by itself in time (false: it was killed)
    int status = -1;        // its exit status when it finished
    std::string output;     // standard output and standard error, interleaved
};

// `commands` after the ones every session against the machine starts with: the
// architecture and the byte order (GDB cannot know them without an executable of
// the target's), then the connection to `address` ("HOST:PORT").
std::vector<std::string> remote_session(const std::string& address, std::vector<std::string> commands);

// Runs `gdb-multiarch -batch -nx` with `commands`, calling `idle` again and again
// while it runs (a server in this process polls there; nothing: a short sleep),
// and kills it after `timeout_s` seconds.
GdbResult run_gdb(const std::vector<std::string>& commands, const std::function<void()>& idle = {},
                  int timeout_s = 120);

}  // namespace mivoda::test
