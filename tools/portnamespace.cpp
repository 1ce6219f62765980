// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "portnamespace.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace portnamespace {
namespace {

constexpr char portOne[] = "/dev/ttyS0";
constexpr char lockDirectory[] = "/run/lock";

enum class Step {
    KeepDescriptors,
    Unshare,
    DenySetgroups,
    MapUser,
    MapGroup,
    MakeMountsPrivate,
    BindDevice,
    MountLockDirectory,
    VerifyPort,
    Exec,
};

// The child reports a step and an errno rather than text: after fork() in a process that may
// have threads only async-signal-safe calls are allowed, so the parent does the formatting.
struct StepFailure
{
    Step step;
    int error;
};

// Everything the child needs, prepared before fork() for the same reason.
struct ChildPlan
{
    const char *device;
    struct stat deviceStatus;
    bool asUnprivilegedUser;
    std::string userMap;
    std::string groupMap;
    std::vector<char *> argv;
};

bool sameFile(const struct stat &a, const struct stat &b)
{
    return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev
            && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int writeWholeFile(const char *path, std::string_view text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    const int error = written ? 0 : errno;
    close(fd);
    return error;
}

[[noreturn]] void failChild(int reportFd, Step step, int error)
{
    const StepFailure failure{step, error};
    // If the parent is gone there is nobody left to tell.
    [[maybe_unused]] const ssize_t written = write(reportFd, &failure, sizeof failure);
    _exit(127);
}

[[noreturn]] void runChild(const ChildPlan &plan, int reportFd)
{
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        failChild(reportFd, Step::KeepDescriptors, errno);

    if (plan.asUnprivilegedUser) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            failChild(reportFd, Step::Unshare, errno);
        // The kernel accepts an unprivileged gid_map only once setgroups is denied.
        if (const int error = writeWholeFile("/proc/self/setgroups", "deny"))
            failChild(reportFd, Step::DenySetgroups, error);
        if (const int error = writeWholeFile("/proc/self/uid_map", plan.userMap))
            failChild(reportFd, Step::MapUser, error);
        if (const int error = writeWholeFile("/proc/self/gid_map", plan.groupMap))
            failChild(reportFd, Step::MapGroup, error);
    } else if (unshare(CLONE_NEWNS) != 0) {
        failChild(reportFd, Step::Unshare, errno);
    }

    // systemd makes "/" shared: without this the bind mount would reach the host's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        failChild(reportFd, Step::MakeMountsPrivate, errno);
    if (mount(plan.device, portOne, nullptr, MS_BIND, nullptr) != 0)
        failChild(reportFd, Step::BindDevice, errno);
    // Qt's lock files would otherwise be shared with the host and with other runs.
    if (mount("tmpfs", lockDirectory, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        failChild(reportFd, Step::MountLockDirectory, errno);

    // The host's /dev/ttyS0 may be a real port or the console: run nothing that could open it.
    struct stat port;
    if (stat(portOne, &port) != 0)
        failChild(reportFd, Step::VerifyPort, errno);
    if (!sameFile(port, plan.deviceStatus))
        failChild(reportFd, Step::VerifyPort, 0);

    execv(plan.argv[0], plan.argv.data());
    failChild(reportFd, Step::Exec, errno);
}

const char *callOf(Step step)
{
    switch (step) {
    case Step::KeepDescriptors:
        return "close_range";
    case Step::Unshare:
        return "unshare";
    case Step::DenySetgroups:
        return "/proc/self/setgroups";
    case Step::MapUser:
        return "/proc/self/uid_map";
    case Step::MapGroup:
        return "/proc/self/gid_map";
    case Step::MakeMountsPrivate:
        return "mount --make-rprivate /";
    case Step::BindDevice:
        return "mount --bind";
    case Step::MountLockDirectory:
        return "mount tmpfs /run/lock";
    case Step::VerifyPort:
        return "stat /dev/ttyS0";
    case Step::Exec:
        return "execv";
    }
    return "";
}

bool isNamespaceRefusal(Step step, int error)
{
    switch (step) {
    case Step::Unshare:
        // EINVAL: no user namespaces in this kernel; ENOSPC/EUSERS: their limit is zero.
        return error == EPERM || error == EINVAL || error == ENOSPC || error == EUSERS;
    case Step::DenySetgroups:
    case Step::MapUser:
    case Step::MapGroup:
    case Step::MountLockDirectory:
        return error == EPERM || error == EACCES;
    case Step::MakeMountsPrivate:
        // EINVAL: "/" is not a mount point, as in a plain chroot or some containers.
        return error == EPERM || error == EACCES || error == EINVAL;
    case Step::BindDevice:
        // EACCES here is more likely the device's own path than a policy.
        return error == EPERM;
    case Step::KeepDescriptors:
    case Step::VerifyPort:
    case Step::Exec:
        return false;
    }
    return false;
}

Launch failed(std::string failure)
{
    Launch launch;
    launch.failure = std::move(failure);
    return launch;
}

Launch refusedHere(const std::string &failure)
{
    Launch launch = failed(notPossibleHere + failure);
    launch.refusedHere = true;
    return launch;
}

Launch describe(const StepFailure &failure, const ChildPlan &plan)
{
    const std::string program = plan.argv[0];
    const std::string call = callOf(failure.step);
    const std::string reason = failure.error != 0 ? std::strerror(failure.error) : "";
    if (failure.step == Step::MakeMountsPrivate && failure.error == EINVAL)
        return refusedHere("the root is not a mount point, so mounts cannot be made private: "
                           + call + ": " + reason);
    if (isNamespaceRefusal(failure.step, failure.error))
        return refusedHere("namespaces are not permitted: " + call + ": " + reason);
    if (failure.step == Step::Exec)
        return failed("cannot run " + program + ": " + call + ": " + reason);
    if (failure.step == Step::VerifyPort && failure.error == 0)
        return failed("not running " + program + ": /dev/ttyS0 is not " + plan.device
                      + " after the bind mount");
    return failed("cannot put " + std::string(plan.device) + " at /dev/ttyS0 for " + program + ": "
                  + call + ": " + reason);
}

// For a failed call in this process, while errno still holds its reason.
Launch failedCall(const std::string &what, const std::string &call)
{
    return failed(what + ": " + call + ": " + std::strerror(errno));
}

void reap(pid_t pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
}

// Bytes read: 0 is end of file, which the close-on-exec pipe gives once exec succeeded.
ssize_t readReport(int fd, StepFailure *failure)
{
    ssize_t got;
    do {
        got = read(fd, failure, sizeof *failure);
    } while (got < 0 && errno == EINTR);
    return got;
}

} // namespace

Launch launchWithDeviceAtPortOne(const std::string &device, const std::vector<std::string> &argv)
{
    if (argv.empty())
        return failed("no program to start");

    ChildPlan plan{};
    plan.device = device.c_str();
    if (stat(plan.device, &plan.deviceStatus) != 0)
        return failedCall("cannot use " + device, "stat");
    if (!S_ISCHR(plan.deviceStatus.st_mode))
        return failed(device + " is not a character device");
    struct stat hostPort;
    if (stat(portOne, &hostPort) != 0)
        return refusedHere(std::string("there is no port 1 to stand in for: stat /dev/ttyS0: ")
                           + std::strerror(errno));
    if (S_ISCHR(hostPort.st_mode) && hostPort.st_rdev == plan.deviceStatus.st_rdev)
        return failed(device + " is the host's /dev/ttyS0 itself");

    plan.asUnprivilegedUser = geteuid() != 0;
    plan.userMap = "0 " + std::to_string(geteuid()) + " 1\n";
    plan.groupMap = "0 " + std::to_string(getegid()) + " 1\n";
    for (const std::string &argument : argv)
        plan.argv.push_back(const_cast<char *>(argument.c_str()));
    plan.argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return failedCall("cannot start " + argv[0], "pipe2");
    const pid_t pid = fork();
    if (pid < 0) {
        const Launch launch = failedCall("cannot start " + argv[0], "fork");
        close(report[0]);
        close(report[1]);
        return launch;
    }
    if (pid == 0) {
        close(report[0]);
        runChild(plan, report[1]);
    }
    close(report[1]);

    StepFailure failure;
    const ssize_t got = readReport(report[0], &failure);
    close(report[0]);
    if (got == 0) {
        Launch launch;
        launch.pid = pid;
        return launch;
    }
    reap(pid);
    if (got != ssize_t(sizeof failure))
        return failed("cannot learn whether " + argv[0] + " started");
    return describe(failure, plan);
}

} // namespace portnamespace
