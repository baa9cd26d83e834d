#pragma once
// Child processes of a test that die with it. Each child leads a process
// group of its own, which is ended (SIGTERM, a bounded wait, SIGKILL) and
// reaped on every way out of the test: the destructor, exit() (for example
// from a library's error handler) and fatal signals. The child itself gets
// SIGKILL when the test process dies (PR_SET_PDEATHSIG). Its output goes to
// a file or /dev/null, never to the pipe of whoever runs the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace child_detail {

// Process groups still running, for the exit and signal paths.
inline constexpr int kSlots = 64;
inline std::atomic<pid_t> gGroups[kSlots];

inline void killAllGroups() {
    for (auto& g : gGroups) {
        const pid_t pid = g.exchange(0);
        if (pid > 0) kill(-pid, SIGKILL);
    }
}

// At exit there is time to let servers leave cleanly (JACK keeps a registry
// slot for a server killed outright).
inline void endAllGroups() {
    for (auto& g : gGroups)
        if (const pid_t pid = g.load(); pid > 0) kill(-pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (auto& g : gGroups) {
        const pid_t pid = g.load();
        if (pid <= 0) continue;
        while (waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    killAllGroups();
}

inline void onFatalSignal(int sig) {
    killAllGroups();
    signal(sig, SIG_DFL);
    raise(sig);
}

inline void installCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit(endAllGroups);
        for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction old {};
            sigaction(sig, nullptr, &old);
            if (old.sa_handler != SIG_DFL) continue;  // someone else handles it
            struct sigaction sa {};
            sa.sa_handler = onFatalSignal;
            sa.sa_flags = SA_RESETHAND;
            sigaction(sig, &sa, nullptr);
        }
    });
}

inline void remember(pid_t pid) {
    for (auto& g : gGroups) {
        pid_t empty = 0;
        if (g.compare_exchange_strong(empty, pid)) return;
    }
}

inline void forget(pid_t pid) {
    for (auto& g : gGroups) {
        pid_t p = pid;
        if (g.compare_exchange_strong(p, 0)) return;
    }
}

}  // namespace child_detail

class ChildProcess {
public:
    struct Options {
        // Where standard output and error go: a file (made anew), an open
        // descriptor, or else /dev/null; or, when asked, where ours go.
        std::string outputFile;
        int outputFd = -1;
        bool inheritOutput = false;
        // Environment variables the child goes without, and those it gets
        // (name, value) in place of ours.
        std::vector<std::string> unset;
        std::vector<std::pair<std::string, std::string>> set;
        // An open descriptor the child gets as descriptor 3 (-1: none).
        int fd3 = -1;
        // What the child gets when the test process dies.
        int deathSignal = SIGKILL;
    };

    ChildProcess() = default;
    explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}
    ChildProcess(const std::vector<std::string>& argv, const Options& options) { start(argv, options); }
    ~ChildProcess() { terminate(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be started at all.
    bool start(const std::vector<std::string>& argv, const Options& options) {
        terminate();
        child_detail::installCleanup();
        // Everything the child needs is made before fork: after it, in a
        // process with threads, only plain system calls are safe.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envText;
        const auto named = [](const char* var, const std::string& name) {
            return std::strncmp(var, name.c_str(), name.size()) == 0 && var[name.size()] == '=';
        };
        for (char** e = environ; *e; ++e) {
            bool keep = true;
            for (const auto& u : options.unset) keep = keep && !named(*e, u);
            for (const auto& [name, value] : options.set) keep = keep && !named(*e, name);
            if (keep) envText.emplace_back(*e);
        }
        for (const auto& [name, value] : options.set) envText.push_back(name + "=" + value);
        std::vector<char*> env;
        for (auto& e : envText) env.push_back(e.data());
        env.push_back(nullptr);
        const std::string out = options.outputFile.empty() ? "/dev/null" : options.outputFile;
        const int outFd = options.inheritOutput || options.outputFd >= 0
                              ? -1
                              : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int childOut = options.outputFd >= 0 ? options.outputFd : outFd;
        const int nullIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return false;
        const pid_t parent = getpid();

        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, options.deathSignal);
            if (getppid() != parent) _exit(127);
            for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (nullIn >= 0) dup2(nullIn, 0);
            if (childOut >= 0) {
                dup2(childOut, 1);
                dup2(childOut, 2);
            }
            if (options.fd3 >= 0) {
                if (options.fd3 == 3)
                    fcntl(3, F_SETFD, 0);
                else
                    dup2(options.fd3, 3);
            }
            execvpe(args[0], args.data(), env.data());
            const int error = errno;
            (void)!write(ready[1], &error, sizeof error);
            _exit(127);
        }
        if (outFd >= 0) close(outFd);
        if (nullIn >= 0) close(nullIn);
        close(ready[1]);
        if (pid_ < 0) {
            close(ready[0]);
            return false;
        }
        setpgid(pid_, pid_);
        child_detail::remember(pid_);
        // The pipe closes at exec; a number on it is exec's error.
        int error = 0;
        const bool failed = read(ready[0], &error, sizeof error) == sizeof error;
        close(ready[0]);
        if (failed) {
            waitpid(pid_, nullptr, 0);
            child_detail::forget(pid_);
            pid_ = -1;
            return false;
        }
        return true;
    }

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // True while the child has not ended.
    bool running() {
        if (pid_ <= 0) return false;
        // -1: reaped already (by the exit path).
        if (waitpid(pid_, &status_, WNOHANG) == 0) return true;
        reaped();
        return false;
    }

    // True when the child ended within `limit`; its wait status then in `status`.
    bool wait(std::chrono::milliseconds limit, int* status = nullptr) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (status) *status = status_;
        return true;
    }

    // To the child alone (its group may hold helpers it ends by itself).
    void signal(int sig) const {
        if (pid_ > 0) kill(pid_, sig);
    }

    // Ends the whole group: SIGTERM, up to `grace` for the child to go, then SIGKILL.
    void terminate(std::chrono::milliseconds grace = std::chrono::seconds(10)) {
        if (pid_ <= 0) return;
        const pid_t group = pid_;
        kill(-group, SIGCONT);
        kill(-group, SIGTERM);
        if (!wait(grace)) {
            kill(-group, SIGKILL);
            waitpid(pid_, &status_, 0);
            reaped();
        }
        // Whatever the child left in its group goes too.
        kill(-group, SIGKILL);
    }

    int status() const { return status_; }

private:
    void reaped() {
        child_detail::forget(pid_);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int status_ = 0;
};

// Runs a tool to its end, for at most `seconds`, its standard output and
// error in `output`. The exit code; -1 when it could not
// start, was killed for taking too long, or ended by a signal.
inline int runBounded(const std::vector<std::string>& argv, double seconds, std::string* output = nullptr) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    ChildProcess child;
    {
        ChildProcess::Options options;
        options.outputFd = fds[1];
        if (!child.start(argv, options)) {
            close(fds[0]);
            close(fds[1]);
            return -1;
        }
    }
    close(fds[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // end of output
        text.append(buf, size_t(n));
    }
    close(fds[0]);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    int status = 0;
    const bool ended = child.wait(std::max(left, std::chrono::milliseconds(0)), &status);
    if (!ended) {
        child.terminate(std::chrono::milliseconds(500));
        return -1;
    }
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The ports a JACK server lists (JACK_DEFAULT_SERVER names it), one a line;
// empty when jack_lsp fails or hangs.
inline std::string jackPorts() {
    std::string out;
    return runBounded({"jack_lsp"}, 10, &out) == 0 ? out : std::string();
}
