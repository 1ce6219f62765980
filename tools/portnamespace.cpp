// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "portnamespace.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <algorithm>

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
// Where a /dev of the namespace's own is put together before it is bound at /dev: a tmpfs that
// the namespace's /run/lock then hides.
constexpr char devicesMadeAt[] = "/run/lock/dev";
// What a /dev of its own takes from the host's: nothing that is a port, a disk or a console.
constexpr const char *harmlessDevices[] = {"null", "zero", "full", "random", "urandom", "tty"};
// The other lock directories a program reads that every user may write to, given layers of their
// own when entries are made, and the names of the layers' folders.
constexpr std::pair<const char *, const char *> layeredDirectories[] = {{"/tmp", "tmp"},
                                                                        {"/var/tmp", "var-tmp"}};

enum class Step {
    KeepDescriptors,
    Unshare,
    DenySetgroups,
    MapUser,
    MapGroup,
    MakeMountsPrivate,
    BindDevice,
    MakeDevices,
    BindSysfs,
    MakeLayers,
    MountLockDirectory,
    MakeLockDirectoryEntry,
    VerifyPort,
    StandardError,
    Exec,
};

// The child reports a step and an errno rather than text: after fork() in a process that may
// have threads only async-signal-safe calls are allowed, so the parent does the formatting.
struct StepFailure
{
    Step step;
    int error;
};

// A directory seen through a layer in the namespace: its changes go to `upper`, on a tmpfs that the
// namespace's own /run/lock then hides.
struct Layer
{
    const char *directory;
    mode_t mode;
    std::string upper;
    std::string work;
    std::string mountOptions;
};

// A bind mount of `source` on `target`, a file or folder made first in a /dev of its own.
struct Bind
{
    std::string source;
    std::string target;
    bool folder;
};

// A /dev of the namespace's own, to be put together at devicesMadeAt.
struct Devices
{
    std::vector<std::string> folders; // made in this order
    std::vector<Bind> binds;
    std::vector<DeviceLink> links; // names made full paths at devicesMadeAt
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
    std::vector<Layer> layers;
    std::optional<Devices> devices;
    const Options *options;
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

// The host's /tmp and /var/tmp stay visible (the X server's authority file lies there), but what is
// made there stays in the namespace.
void makeLayers(const ChildPlan &plan, int reportFd)
{
    if (mount("tmpfs", lockDirectory, "tmpfs", MS_NOSUID | MS_NODEV, nullptr) != 0)
        failChild(reportFd, Step::MakeLayers, errno);
    for (const Layer &layer : plan.layers) {
        if (mkdir(layer.upper.c_str(), 0700) != 0 || chmod(layer.upper.c_str(), layer.mode) != 0
            || mkdir(layer.work.c_str(), 0700) != 0
            || mount("overlay", layer.directory, "overlay", 0, layer.mountOptions.c_str()) != 0)
            failChild(reportFd, Step::MakeLayers, errno);
    }
}

// As minicom and lockdev write it: ten characters, padded with spaces, and a newline.
void writeOwnPidInUucpFormat(int fd)
{
    char line[11];
    long pid = getpid();
    for (int at = 9; at >= 0; --at) {
        line[at] = (pid > 0 || at == 9) ? char('0' + pid % 10) : ' ';
        pid /= 10;
    }
    line[10] = '\n';
    [[maybe_unused]] const ssize_t written = write(fd, line, sizeof line);
}

int makeFile(const LockDirectoryEntry &entry)
{
    const int fd = open(entry.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    if (entry.holdsProgramsPid) {
        writeOwnPidInUucpFormat(fd);
    } else if (write(fd, entry.contents.data(), entry.contents.size())
               != ssize_t(entry.contents.size())) {
        close(fd);
        return errno;
    }
    const bool extended =
            entry.length <= off_t(entry.contents.size()) || ftruncate(fd, off_t(entry.length)) == 0;
    const int error = extended ? 0 : errno;
    close(fd);
    return error;
}

void makeLockDirectoryEntry(const LockDirectoryEntry &entry, int reportFd)
{
    const char *path = entry.path.c_str();
    int error = 0;
    switch (entry.kind) {
    case LockDirectoryEntry::Kind::File:
        error = makeFile(entry);
        break;
    case LockDirectoryEntry::Kind::Fifo:
        error = mkfifo(path, 0600) == 0 ? 0 : errno;
        break;
    case LockDirectoryEntry::Kind::Link:
        error = symlink(entry.contents.c_str(), path) == 0 ? 0 : errno;
        break;
    case LockDirectoryEntry::Kind::Directory:
        error = mkdir(path, 0700) == 0 ? 0 : errno;
        break;
    }
    // Set apart from the making, which the umask would change.
    if (error == 0 && entry.kind != LockDirectoryEntry::Kind::Link && chmod(path, entry.mode) != 0)
        error = errno;
    if (error != 0)
        failChild(reportFd, Step::MakeLockDirectoryEntry, error);
}

void makeDevices(const Devices &devices, int reportFd)
{
    if (mount("tmpfs", lockDirectory, "tmpfs", MS_NOSUID, nullptr) != 0)
        failChild(reportFd, Step::MakeDevices, errno);
    for (const std::string &folder : devices.folders) {
        if (mkdir(folder.c_str(), 0755) != 0)
            failChild(reportFd, Step::MakeDevices, errno);
    }
    for (const Bind &bind : devices.binds) {
        if (bind.folder) {
            if (mkdir(bind.target.c_str(), 0755) != 0)
                failChild(reportFd, Step::MakeDevices, errno);
        } else {
            const int fd = open(bind.target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                failChild(reportFd, Step::MakeDevices, errno);
            close(fd);
        }
        if (mount(bind.source.c_str(), bind.target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            failChild(reportFd, Step::MakeDevices, errno);
    }
    for (const DeviceLink &link : devices.links) {
        if (symlink(link.target.c_str(), link.name.c_str()) != 0)
            failChild(reportFd, Step::MakeDevices, errno);
    }
    if (mount(devicesMadeAt, "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0)
        failChild(reportFd, Step::MakeDevices, errno);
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
    if (plan.devices)
        makeDevices(*plan.devices, reportFd);
    else if (mount(plan.device, portOne, nullptr, MS_BIND, nullptr) != 0)
        failChild(reportFd, Step::BindDevice, errno);
    if (!plan.options->sysfs.empty()
        && mount(plan.options->sysfs.c_str(), "/sys", nullptr, MS_BIND, nullptr) != 0)
        failChild(reportFd, Step::BindSysfs, errno);
    if (!plan.options->lockDirectoryEntries.empty())
        makeLayers(plan, reportFd);
    // Qt's lock files would otherwise be shared with the host and with other runs.
    if (mount("tmpfs", lockDirectory, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        failChild(reportFd, Step::MountLockDirectory, errno);
    for (const LockDirectoryEntry &entry : plan.options->lockDirectoryEntries)
        makeLockDirectoryEntry(entry, reportFd);

    // The host's /dev/ttyS0 may be a real port or the console: run nothing that could open it.
    struct stat port;
    if (*plan.device == '\0') {
        if (stat(portOne, &port) == 0 || errno != ENOENT)
            failChild(reportFd, Step::VerifyPort, 0);
    } else if (stat(portOne, &port) != 0) {
        failChild(reportFd, Step::VerifyPort, errno);
    } else if (!sameFile(port, plan.deviceStatus)) {
        failChild(reportFd, Step::VerifyPort, 0);
    }

    // Last, since every open() above would take a closed descriptor 2 for itself.
    if (plan.options->standardError == closeStandardError) {
        close(STDERR_FILENO);
    } else if (plan.options->standardError != inheritStandardError
               && dup2(plan.options->standardError, STDERR_FILENO) < 0) {
        failChild(reportFd, Step::StandardError, errno);
    }

    // As a desktop starts a program: a caller that wrote to a child of its own through QProcess
    // has SIGPIPE ignored, and an ignored signal stays ignored across exec. Other signals the
    // caller ignores (nohup's SIGHUP) are passed on.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaultAction, nullptr);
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
    case Step::MakeDevices:
        return "make a /dev of its own";
    case Step::BindSysfs:
        return "mount --bind over /sys";
    case Step::MakeLayers:
        return "mount overlay /tmp /var/tmp";
    case Step::MountLockDirectory:
        return "mount tmpfs /run/lock";
    case Step::MakeLockDirectoryEntry:
        return "make a lock directory entry";
    case Step::VerifyPort:
        return "stat /dev/ttyS0";
    case Step::StandardError:
        return "dup2 standard error";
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
    case Step::MakeDevices:
    case Step::BindSysfs:
        return error == EPERM;
    case Step::MakeLayers:
        // ENODEV: no overlay file system in this kernel.
        return error == EPERM || error == EACCES || error == ENODEV;
    case Step::MakeMountsPrivate:
        // EINVAL: "/" is not a mount point, as in a plain chroot or some containers.
        return error == EPERM || error == EACCES || error == EINVAL;
    case Step::BindDevice:
        // EACCES here is more likely the device's own path than a policy.
        return error == EPERM;
    case Step::KeepDescriptors:
    case Step::MakeLockDirectoryEntry:
    case Step::VerifyPort:
    case Step::StandardError:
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
        return failed("not running " + program + ": /dev/ttyS0 is not "
                      + (*plan.device ? std::string(plan.device) : "missing")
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

// The folders, binds and links of a /dev of its own, as paths where it is put together; nothing
// when a link's name would lead out of it.
std::optional<Devices> devicesOfItsOwn(const std::string &device,
                                       const std::vector<DeviceLink> &links)
{
    const std::string at = std::string(devicesMadeAt) + '/';
    Devices devices;
    devices.folders.push_back(devicesMadeAt);
    for (const char *name : harmlessDevices)
        devices.binds.push_back({std::string("/dev/") + name, at + name, false});
    devices.binds.push_back({"/dev/pts", at + "pts", true});
    if (!device.empty())
        devices.binds.push_back({device, at + "ttyS0", false});
    for (const DeviceLink &link : links) {
        if (link.name.empty() || link.name.front() == '/'
            || link.name.find("..") != std::string::npos)
            return std::nullopt;
        // Its folders, each once, before it.
        for (size_t slash = link.name.find('/'); slash != std::string::npos;
             slash = link.name.find('/', slash + 1)) {
            const std::string folder = at + link.name.substr(0, slash);
            if (std::find(devices.folders.begin(), devices.folders.end(), folder)
                == devices.folders.end())
                devices.folders.push_back(folder);
        }
        devices.links.push_back({at + link.name, link.target});
    }
    return devices;
}

bool isInPrivateLockDirectory(const std::string &path)
{
    for (const std::string directory :
         {lockDirectory, layeredDirectories[0].first, layeredDirectories[1].first}) {
        const std::string prefix = directory + '/';
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0
            && path.find("/..", prefix.size() - 1) == std::string::npos)
            return true;
    }
    return false;
}

} // namespace

Launch launchWithDeviceAtPortOne(const std::string &device, const std::vector<std::string> &argv,
                                 const Options &options)
{
    if (argv.empty())
        return failed("no program to start");
    for (const LockDirectoryEntry &entry : options.lockDirectoryEntries) {
        if (!isInPrivateLockDirectory(entry.path))
            return failed(entry.path + " is not below /run/lock, /tmp or /var/tmp");
    }

    if (!options.deviceLinks.empty() && !options.devicesOfItsOwn)
        return failed("links in /dev need a /dev of its own");
    if (device.empty() && !options.devicesOfItsOwn)
        return failed("no device for /dev/ttyS0");

    ChildPlan plan{};
    plan.device = device.c_str();
    if (!device.empty()) {
        if (stat(plan.device, &plan.deviceStatus) != 0)
            return failedCall("cannot use " + device, "stat");
        if (!S_ISCHR(plan.deviceStatus.st_mode))
            return failed(device + " is not a character device");
        struct stat hostPort;
        if (stat(portOne, &hostPort) != 0) {
            if (!options.devicesOfItsOwn)
                return refusedHere(
                        std::string("there is no port 1 to stand in for: stat /dev/ttyS0: ")
                        + std::strerror(errno));
        } else if (S_ISCHR(hostPort.st_mode) && hostPort.st_rdev == plan.deviceStatus.st_rdev) {
            return failed(device + " is the host's /dev/ttyS0 itself");
        }
    }
    if (options.devicesOfItsOwn) {
        std::optional<Devices> devices = devicesOfItsOwn(device, options.deviceLinks);
        if (!devices)
            return failed("a link in /dev must be named below it, without \"..\"");
        plan.devices = std::move(devices);
    }

    plan.asUnprivilegedUser = geteuid() != 0;
    plan.userMap = "0 " + std::to_string(geteuid()) + " 1\n";
    plan.groupMap = "0 " + std::to_string(getegid()) + " 1\n";
    for (const std::string &argument : argv)
        plan.argv.push_back(const_cast<char *>(argument.c_str()));
    plan.argv.push_back(nullptr);
    plan.options = &options;
    if (!options.lockDirectoryEntries.empty()) {
        for (const auto &[directory, folder] : layeredDirectories) {
            struct stat status;
            if (stat(directory, &status) != 0)
                return failedCall(std::string("cannot give ") + directory + " a layer", "stat");
            const std::string upper = std::string(lockDirectory) + '/' + folder + "-upper";
            const std::string work = std::string(lockDirectory) + '/' + folder + "-work";
            plan.layers.push_back({directory, mode_t(status.st_mode & 07777), upper, work,
                                   "lowerdir=" + std::string(directory) + ",upperdir=" + upper
                                           + ",workdir=" + work});
        }
    }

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
