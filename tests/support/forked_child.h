#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include "platform/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// A second process of this test, forked, that runs `body` and ends. With a stop point it halts
// the `nth` time the stores reach `step` (a point named by the stores' step hook) and waits
// there until it is told to go on or is killed. It reports 's' when it stops there, 'd' when
// the body is done and 'e' when the body raised. Open no store handle before the fork that the
// child would share: each process opens its own. With `Begin::Reported` it first reports 'b'
// as the body begins, so that a kill the parent times from then lands inside the body.
class ForkedChild {
public:
    enum class Begin { Silent, Reported };

    explicit ForkedChild(const std::function<void()>& body, const char* step = nullptr, int nth = 0,
                         Begin begin = Begin::Silent) {
        int toParent[2];
        int toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            side() = Side{step, nth, toParent[1], toChild[0]};
            if (step)
                atomicFile::setStepHookForTests(stopHook);
            if (begin == Begin::Reported)
                report('b');
            char outcome = 'd';
            try {
                body();
            } catch (...) {
                outcome = 'e';
            }
            report(outcome);
            ::_exit(outcome == 'd' ? 0 : 3);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        reportFd_ = toParent[0];
        goFd_ = toChild[1];
    }
    ~ForkedChild() {
        if (pid_ > 0)
            kill();
        ::close(reportFd_);
        ::close(goFd_);
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // The child's next report; 0 once it has gone.
    char nextReport() {
        char what = 0;
        ssize_t got;
        while ((got = ::read(reportFd_, &what, 1)) < 0 && errno == EINTR) {
        }
        return got == 1 ? what : 0;
    }
    void goOn() {
        const char go = 'g';
        while (::write(goFd_, &go, 1) < 0 && errno == EINTR) {
        }
    }
    // SIGKILL, then reaps it: once waitpid returns, the kernel has closed all its files.
    void kill() {
        ::kill(pid_, SIGKILL);
        reap();
    }
    // Waits for the end; true when the body ran through.
    bool finishedCleanly() {
        const int status = reap();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // True once the child has ended (reaped then); never blocks.
    bool hasEnded() {
        if (pid_ <= 0)
            return true;
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (got == 0)
            return false;
        status_ = status;
        pid_ = -1;
        return true;
    }
    int status() const { return status_; }

private:
    struct Side {
        const char* step = nullptr;
        int remaining = 0;
        int reportFd = -1;
        int goFd = -1;
    };
    static Side& side() {
        static Side state;
        return state;
    }
    static void report(char what) {
        while (::write(side().reportFd, &what, 1) < 0 && errno == EINTR) {
        }
    }
    static void stopHook(const char* step) {
        if (!side().step || std::strcmp(step, side().step) != 0 || --side().remaining != 0)
            return;
        report('s');
        char go = 0;
        while (::read(side().goFd, &go, 1) < 0 && errno == EINTR) {
        }
    }
    int reap() {
        if (pid_ <= 0)
            return status_;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = status;
        pid_ = -1;
        return status;
    }

    pid_t pid_ = -1;
    int status_ = 0;
    int reportFd_ = -1;
    int goFd_ = -1;
};
#endif
