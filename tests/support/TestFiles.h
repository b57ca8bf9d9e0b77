#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder per test, removed afterwards with all it holds,
// names that are no UTF-8 included (never beyond its own file system).
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    QString Path() const { return m_dir.path(); }
    // Path of a file name inside the folder.
    QString File(const QString& name) const;
    // Writes bytes to a file inside the folder and returns its path.
    QString Write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

QByteArray ReadAll(const QString& path);
