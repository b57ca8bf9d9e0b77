// scripts/deps.sh while another package installation holds the package
// manager's locks: it says that it waits, and goes on once the lock is free.
// apt-get runs for real, in a package manager state of the test's own (an
// apt configuration of its own, no package sources, so no network): the
// locks the test takes are that state's, never the machine's. The packages
// are all installed in the state that apt-get reads and all missing in the
// one that deps.sh asks dpkg about, so deps.sh runs an update and an install
// that finds nothing to do.
#include "support/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kWaiting = QStringLiteral("waiting for it to finish");
const QString kGaveUp = QStringLiteral("Gave up waiting");

// Holds a lock as apt-get takes it (a write lock on the whole file) while it
// lives. The lock is this process's: deps.sh's apt-get cannot take it.
class HeldLock {
public:
    explicit HeldLock(const QString& path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0640);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        m_bHeld = m_fd >= 0 && ::fcntl(m_fd, F_SETLK, &fl) == 0;
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool Held() const { return m_bHeld; }
    void Release() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_bHeld = false;
    }

private:
    int m_fd = -1;
    bool m_bHeld = false;
};

class DepsScript : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub :
             {"apt/admin", "apt/lists/partial", "apt/cache/archives/partial", "apt/parts",
              "apt/preferences", "apt/sources", "apt/state", "apt/log", "dpkg", "bin"})
            ASSERT_TRUE(QDir().mkpath(dir.File(QString::fromLatin1(sub))));
        // apt-get sees the machine's installed packages.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/var/lib/dpkg/status"), Admin() + "/status"));
        dir.Write(QStringLiteral("apt/sources.list"), {});
        dir.Write(QStringLiteral("dpkg/status"), {});
        const QString apt = dir.File(QStringLiteral("apt"));
        dir.Write(QStringLiteral("apt/apt.conf"),
                  QStringLiteral("Dir::State \"%1/state\";\n"
                                 "Dir::State::status \"%1/admin/status\";\n"
                                 "Dir::State::Lists \"%1/lists\";\n"
                                 "Dir::Cache \"%1/cache\";\n"
                                 "Dir::Log \"%1/log\";\n"
                                 "Dir::Etc::SourceList \"%1/sources.list\";\n"
                                 "Dir::Etc::SourceParts \"%1/sources\";\n"
                                 "Dir::Etc::Parts \"%1/parts\";\n"
                                 "Dir::Etc::PreferencesParts \"%1/preferences\";\n")
                      .arg(apt)
                      .toUtf8());
        // Not root: deps.sh asks sudo, which here passes the test's
        // environment on.
        const QString sudo = dir.Write(QStringLiteral("bin/sudo"), "#!/bin/sh\nexec \"$@\"\n");
        ASSERT_TRUE(
            QFile::setPermissions(sudo, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString Admin() const { return dir.File(QStringLiteral("apt/admin")); }

    // Starts deps.sh; its output and errors are read together.
    void Start(int nWaitSeconds = 300) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APT_CONFIG"), dir.File(QStringLiteral("apt/apt.conf")));
        env.insert(QStringLiteral("DPKG_ADMINDIR"), dir.File(QStringLiteral("dpkg")));
        env.insert(QStringLiteral("ZEPHYRA_APT_LOCK_WAIT"), QString::number(nWaitSeconds));
        env.insert(QStringLiteral("PATH"),
                   dir.File(QStringLiteral("bin")) + ':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), {QStringLiteral(ZEPHYRA_SOURCE_DIR "/scripts/deps.sh"),
                                              QStringLiteral("build")});
        ASSERT_TRUE(script.waitForStarted());
    }

    // Reads the output until it holds the text or the script has ended; the
    // bound only keeps a broken script from hanging the test.
    bool OutputHas(const QString& strText) {
        const QDeadlineTimer bound(120000);
        while (!output.contains(strText)) {
            if (script.state() == QProcess::NotRunning || bound.hasExpired())
                return false;
            script.waitForReadyRead(1000);
            output += QString::fromLocal8Bit(script.readAll());
        }
        return true;
    }
    // The exit code once the script has ended; -1 when it does not end.
    int ExitCode() {
        if (!script.waitForFinished(300000))
            return -1;
        output += QString::fromLocal8Bit(script.readAll());
        return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    }

    TempFolder dir;
    QProcess script;
    QString output;
};

} // namespace

TEST_F(DepsScript, WaitsWhileAnotherInstallationHoldsALockAndThenInstalls) {
    // The dpkg front end's lock (an installation), the package lists' (an
    // update) and the download folder's (a download).
    const QString locks[] = {Admin() + "/lock-frontend", dir.File(QStringLiteral("apt/lists/lock")),
                             dir.File(QStringLiteral("apt/cache/archives/lock"))};
    for (const QString& lock : locks) {
        SCOPED_TRACE(lock.toStdString());
        output.clear();
        HeldLock held(lock);
        ASSERT_TRUE(held.Held());
        Start();
        ASSERT_TRUE(OutputHas(kWaiting)) << output.toStdString();
        EXPECT_TRUE(output.contains(lock)) << output.toStdString();
        // Still waiting, not failed, while the lock is held.
        EXPECT_EQ(script.state(), QProcess::Running);
        held.Release();
        EXPECT_EQ(ExitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.contains(kGaveUp)) << output.toStdString();
    }
}

TEST_F(DepsScript, GivesUpWithTheLockErrorWhenTheLockStaysHeld) {
    HeldLock held(dir.File(QStringLiteral("apt/lists/lock")));
    ASSERT_TRUE(held.Held());
    Start(3);
    EXPECT_NE(ExitCode(), 0);
    EXPECT_TRUE(output.contains(kWaiting)) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Could not get lock"))) << output.toStdString();
    EXPECT_TRUE(output.contains(kGaveUp)) << output.toStdString();
}
