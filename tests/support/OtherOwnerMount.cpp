/*
 * Mounts a fresh folder through bindfs so that everything in it reports the user nobody as its
 * owner, and unmounts it when the object goes. Mounting and unmounting both run external programs
 * through RunProgram. RunProgram spawns a program with its output sent to a log in the object's
 * temporary folder, polls for its end under a one-minute guard, and reports whether it started,
 * its exit code and its trimmed output. The constructor keeps a machine that cannot mount as a
 * reason string and treats a missing bindfs as a test failure. The destructor unmounts only when
 * the mount succeeded, trying one helper after another.
 */
#include "support/OtherOwnerMount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Only a guard: mounting and unmounting take a fraction of a second.
constexpr int kGuardMs = 60000;

// What RunProgram learned. bStarted stays false when the spawn itself failed. nExitCode stays -1
// when the program did not exit normally or was killed.
struct Outcome {
    bool bStarted = false;
    int nExitCode = -1;
    QString strOutput;
};

// Runs the program (found on PATH) with its output in the log file. Started
// with posix_spawn, not fork: the thread checker's build allows no fork once
// threads run.
Outcome RunProgram(const char* program, const QList<QByteArray>& args, const QString& log) {
    Outcome o;
    const QByteArray logPath = QFile::encodeName(log);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output opens the log, truncated and readable only by its owner. The
    // dup2 action comes after it so that standard error points at the same open file, and both
    // streams land in the log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // argv[0] is the program name itself. The const_casts only meet posix_spawnp's char* const[]
    // parameter, and the QByteArrays in args live for the whole call.
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const QByteArray& arg : args)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A nonzero result means no child exists, so o goes back with bStarted false.
    if (spawned != 0)
        return o;
    int status = 0;
    const QDeadlineTimer guard(kGuardMs);
    pid_t waited;
    // Polls every 10 ms instead of blocking, so a program that hangs ends the wait at the guard.
    // waitpid returns 0 while the child still runs.
    while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && !guard.hasExpired())
        QThread::msleep(10);
    // Reached on a timeout (waited still 0) or on a waitpid error. The child is killed and reaped
    // so it leaves no zombie, and it counts as started with exit code -1.
    if (waited != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        o.bStarted = true;
        o.strOutput = QStringLiteral("still running after %1 ms").arg(kGuardMs);
        return o;
    }
    // A program that cannot be found or run ends with 127.
    o.bStarted = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    // A child ended by a signal keeps -1.
    o.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.strOutput = QString::fromLocal8Bit(ReadAll(log)).trimmed();
    return o;
}

bool OwnedByAnother(const QString& path) {
    struct stat st {};
    // Also false when stat fails, for example when the path does not exist.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid != ::geteuid();
}

} // namespace

OtherOwnerMount::OtherOwnerMount()
    : m_strBacking(m_tmp.File(QStringLiteral("backing"))),
      m_strMountPoint(m_tmp.File(QStringLiteral("mounted"))) {
    EXPECT_TRUE(QDir().mkpath(m_strBacking) && QDir().mkpath(m_strMountPoint));
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_strWhyNot = QStringLiteral("this machine cannot mount: /dev/fuse is missing or closed");
        return;
    }
    // -u nobody makes bindfs report every entry as owned by nobody, and -p a+rwx shows every entry
    // as writable by all. The real files stay in the backing folder.
    const Outcome mount =
        RunProgram("bindfs",
                   {"-u", "nobody", "-p", "a+rwx", QFile::encodeName(m_strBacking),
                    QFile::encodeName(m_strMountPoint)},
                   m_tmp.File(QStringLiteral("bindfs.log")));
    if (!mount.bStarted) {
        ADD_FAILURE() << "bindfs does not run: install the test packages (scripts/deps.sh test)";
        return;
    }
    if (mount.nExitCode != 0) {
        m_strWhyNot = QStringLiteral("this machine refused the mount: ") + mount.strOutput;
        return;
    }
    m_bMounted = true;
    // bindfs returns once the mount is in place.
    EXPECT_TRUE(OwnedByAnother(m_strMountPoint))
        << "the mounted folder does not report another owner";
}

OtherOwnerMount::~OtherOwnerMount() {
    if (!m_bMounted)
        return;
    // fuse 3 names its helper fusermount3, fuse 2 fusermount; root may use umount.
    const QByteArray mountPoint = QFile::encodeName(m_strMountPoint);
    const QString log = m_tmp.File(QStringLiteral("umount.log"));
    // Tried in this order until one exits with 0. A helper that is not installed ends with 127 and
    // is passed over. All three share one log, which each run truncates.
    for (const auto& [program, args] :
         {std::pair<const char*, QList<QByteArray>>{"fusermount3", {"-u", mountPoint}},
          {"fusermount", {"-u", mountPoint}},
          {"umount", {mountPoint}}}) {
        const Outcome unmount = RunProgram(program, args, log);
        if (unmount.bStarted && unmount.nExitCode == 0)
            return;
    }
    ADD_FAILURE() << "could not unmount " << m_strMountPoint.toStdString();
}
