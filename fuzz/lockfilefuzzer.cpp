// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Whatever lies in a lock directory under the lock's name, with any contents: the PID read is
// the one a reader of the formats written here reads; kill() is never asked about a PID of 0 or
// below, which would stand for a group of processes or all of them; the port is refused exactly
// when a lock names a running program other than this one or is no lock that can be read, naming
// the file; and this program's own lock never replaces what lies there, nor is left behind.
#include "fuzzcheck.h"
#include "portlock.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString device = QStringLiteral("/dev/ttyS0");

// Which programs run is the fuzzer's own: of every three PIDs one has ended, one runs as this
// user and one as another (kill() answers EPERM).
enum class Holder { Ended, Running, RunningAsAnotherUser };

Holder holderOf(long long pid)
{
    return Holder(pid % 3);
}

// A process that has ended and is not reaped yet still answers kill(): the reader asks /proc.
bool isZombie(long long pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(status, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size()
            && (line[name + 2] == 'Z' || line[name + 2] == 'X');
}

// The first line, after the spaces of the UUCP format: one to ten digits, within a pid_t.
long long pidOnTheFirstLine(const std::string &contents)
{
    std::string line = contents.substr(0, contents.find('\n'));
    line.erase(0,
               line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                : line.find_first_not_of(' '));
    if (line.empty() || line.size() > 10
        || !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const long long pid = std::stoll(line);
    return pid <= 2147483647 ? pid : 0;
}

QString scratch;

enum class Kind { Nothing, File, Fifo, LinkToFile, DanglingLink, Directory, Count };

} // namespace

extern "C" int kill(pid_t pid, int signal) noexcept
{
    if (signal != 0)
        return int(::syscall(SYS_kill, pid, signal));
    FUZZ_CHECK(pid > 0, "kill(%d, 0)", int(pid));
    switch (holderOf(pid)) {
    case Holder::Ended:
        errno = ESRCH;
        return -1;
    case Holder::Running:
        return 0;
    case Holder::RunningAsAnotherUser:
        errno = EPERM;
        return -1;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char folder[] = "/tmp/lock-file-fuzzer-XXXXXX";
    FUZZ_CHECK(::mkdtemp(folder), "mkdtemp: %s", std::strerror(errno));
    scratch = QString::fromLocal8Bit(folder);
    QDir(scratch).mkdir(QStringLiteral("locks"));
    // Gone with the run, however it ends that lets exit() run.
    std::atexit([] { QDir(scratch).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto kind = Kind(input.ConsumeIntegralInRange<int>(0, int(Kind::Count) - 1));
    const bool ownPidFirst = input.ConsumeBool();
    // Beyond the contents, as a hole: a file of exactly 4 KiB is a lock, one byte more none.
    const auto extraLength = input.ConsumeIntegralInRange<int>(0, 5000);
    std::string contents = input.ConsumeRemainingBytesAsString();
    if (ownPidFirst)
        contents.insert(0, std::to_string(::getpid()) + '\n');

    FUZZ_CHECK(portlock::pidIn(QByteArrayView(contents.data(), qsizetype(contents.size())))
                       == pidOnTheFirstLine(contents),
               "read PID %lld, the format gives %lld",
               portlock::pidIn(QByteArrayView(contents.data(), qsizetype(contents.size()))),
               pidOnTheFirstLine(contents));

    const QString directory = scratch + QStringLiteral("/locks");
    const QString lock = portlock::lockFilePath(directory, device);
    const QByteArray name = QFile::encodeName(lock);
    const QByteArray target = QFile::encodeName(scratch + QStringLiteral("/target"));
    const auto write = [&](const char *path) {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::WriteOnly)
                && file.write(contents.data(), qint64(contents.size())) == qint64(contents.size())
                && file.resize(qint64(contents.size()) + extraLength);
    };
    switch (kind) {
    case Kind::Nothing:
    case Kind::Count:
        break;
    case Kind::File:
        FUZZ_CHECK(write(name.constData()), "cannot write %s", name.constData());
        break;
    case Kind::Fifo:
        FUZZ_CHECK(::mkfifo(name.constData(), 0644) == 0, "mkfifo: %s", std::strerror(errno));
        break;
    case Kind::LinkToFile:
        FUZZ_CHECK(write(target.constData()), "cannot write %s", target.constData());
        [[fallthrough]];
    case Kind::DanglingLink:
        FUZZ_CHECK(::symlink(target.constData(), name.constData()) == 0, "symlink: %s",
                   std::strerror(errno));
        break;
    case Kind::Directory:
        FUZZ_CHECK(::mkdir(name.constData(), 0755) == 0, "mkdir: %s", std::strerror(errno));
        break;
    }
    struct stat before = {};
    const bool present = ::lstat(name.constData(), &before) == 0;

    bool refused = kind != Kind::Nothing && kind != Kind::File;
    if (kind == Kind::File && qint64(contents.size()) + extraLength <= 4096) {
        // The hole reads as NUL bytes.
        const long long pid = pidOnTheFirstLine(contents + std::string(size_t(extraLength), '\0'));
        refused = pid > 0 && pid != ::getpid() && holderOf(pid) != Holder::Ended && !isZombie(pid);
    } else if (kind == Kind::File) {
        refused = true;
    }
    const QString refusal = portlock::otherHolderIn({directory}, device);
    FUZZ_CHECK(refusal.isEmpty() == !refused, "%s: %s", refused ? "not refused" : "refused",
               qPrintable(refusal));
    FUZZ_CHECK(refusal.isEmpty() || refusal.startsWith(QStringLiteral("lock file ") + lock + u' '),
               "%s", qPrintable(refusal));

    if (!refused) {
        portlock::OwnLock own;
        const QString taken = own.takeIn({directory}, device);
        FUZZ_CHECK(taken.isEmpty(), "refused on taking: %s", qPrintable(taken));
        struct stat after = {};
        const bool made = ::lstat(name.constData(), &after) == 0;
        FUZZ_CHECK(made && (!present || after.st_ino == before.st_ino),
                   "the lock directory entry was replaced or none made");
        own.release([] {});
        struct stat released = {};
        const bool left = ::lstat(name.constData(), &released) == 0;
        FUZZ_CHECK(left == present && (!present || released.st_ino == before.st_ino),
                   "releasing left %s", left ? "a lock" : "nothing");
    }

    ::unlink(name.constData());
    ::rmdir(name.constData());
    ::unlink(target.constData());
    return 0;
}
