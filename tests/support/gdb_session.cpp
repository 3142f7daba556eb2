/*
 * Starts GDB as a child process, polls it until it ends or its time runs out, and returns its exit
 * status and printed text. The list from remote_session is made for run_gdb, which sends GDB's
 * output to a log in a temporary directory and reads it back once the child has been reaped.
 */
#include "support/gdb_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/test_support.h"

extern char** environ;

namespace mivoda::test {

namespace {
constexpr const char* kGdb = "gdb-multiarch";
}

std::vector<std::string> remote_session(const std::string& address, std::vector<std::string> commands) {
    // GDB runs its -ex commands in order, so the settings stand before the connection is made and
    // the caller's commands follow it.
    commands.insert(commands.begin(), {"set architecture m68k", "set endian big", "target remote " + address});
    return commands;
}

bool gdb_available() { return run_command(std::string(kGdb) + " --version") == 0; }

GdbResult run_gdb(const std::vector<std::string>& commands, const std::function<void()>& idle, int timeout_s) {
    GdbResult result;
    TempDir tmp;
    const std::string log = (tmp / "gdb.log").string();
    std::vector<std::string> args = {kGdb, "-batch", "-nx"};
    for (const std::string& c : commands) {
        args.push_back("-ex");
        args.push_back(c);
    }
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the log is opened on standard output, so that both streams share one file and
    // one offset.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, kGdb, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.output = "cannot start gdb-multiarch";
        return result;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.finished = true;
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            // SIGTERM first, so that GDB writes out what it has buffered.
            ::kill(pid, SIGTERM);
            // Up to 200 rounds of 10 ms, about two seconds plus the time idle takes; the last
            // round kills outright and waits, so that no zombie stays behind.
            for (int i = 0; i < 200 && ::waitpid(pid, &status, WNOHANG) != pid; ++i) {
                if (idle) idle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (i == 199) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                }
            }
            break;
        }
        if (idle)
            idle();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.output = read_text(log);
    return result;
}

}  // namespace mivoda::test
