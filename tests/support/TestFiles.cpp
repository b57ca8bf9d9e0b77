#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TempFolder::TempFolder() : m_dir(QDir::tempPath() + QStringLiteral("/zephyra-test-XXXXXX")) {
    EXPECT_TRUE(m_dir.isValid());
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
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
