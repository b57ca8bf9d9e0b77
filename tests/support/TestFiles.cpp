/*
 * Makes a fresh temporary folder for each object and removes it, with everything in it, by walking
 * it on raw bytes with nftw. Also writes and reads whole files by path.
 */
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// FTW_DEPTH delivers each folder as FTW_DP after its contents, so rmdir finds it already empty.
// Errors are ignored, and returning 0 keeps the walk going.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

} // namespace

TempFolder::TempFolder() : m_dir(QDir::tempPath() + QStringLiteral("/zephyra-test-XXXXXX")) {
    EXPECT_TRUE(m_dir.isValid());
}

TempFolder::~TempFolder() {
    // By bytes: Qt's own removal passes over names that are no UTF-8.
    if (m_dir.isValid())
        ::nftw(QFile::encodeName(m_dir.path()).constData(), RemoveEntry, 16,
               FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

QString TempFolder::File(const QString& name) const {
    return m_dir.filePath(name);
}

QString TempFolder::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = File(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    return path;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array, just as an empty file does.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
