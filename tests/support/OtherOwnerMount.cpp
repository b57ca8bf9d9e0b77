#include "support/OtherOwnerMount.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a guard: mounting and unmounting take a fraction of a second.
constexpr int kGuardMs = 60000;

struct Outcome {
    bool bStarted = false;
    int nExitCode = -1;
    QString strOutput;
};

Outcome RunProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Outcome o;
    if (!p.waitForStarted(kGuardMs))
        return o;
    o.bStarted = true;
    if (!p.waitForFinished(kGuardMs)) {
        p.kill();
        p.waitForFinished(kGuardMs);
        o.strOutput = QStringLiteral("still running after %1 ms").arg(kGuardMs);
        return o;
    }
    o.nExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.strOutput = QString::fromLocal8Bit(p.readAll()).trimmed();
    return o;
}

bool OwnedByAnother(const QString& path) {
    struct stat st {};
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
    const Outcome mount =
        RunProgram(QStringLiteral("bindfs"),
                   {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("-p"),
                    QStringLiteral("a+rwx"), m_strBacking, m_strMountPoint});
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
    for (const char* program : {"fusermount3", "fusermount", "umount"}) {
        const QStringList args = QLatin1String(program) == QLatin1String("umount")
                                     ? QStringList{m_strMountPoint}
                                     : QStringList{QStringLiteral("-u"), m_strMountPoint};
        const Outcome unmount = RunProgram(QString::fromLatin1(program), args);
        if (unmount.bStarted && unmount.nExitCode == 0)
            return;
    }
    ADD_FAILURE() << "could not unmount " << m_strMountPoint.toStdString();
}
