#pragma once

#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"
#include "wizard/ConverterSheet.h"
#include "wizard/DlgAddFiles.h"
#include "wizard/ImageListCtrl.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

inline void PrintTo(const QString& str, std::ostream* pOut) {
    *pOut << '"' << str.toStdString() << '"';
}

// The first page, shown in its wizard, with scripted dialogs and a fresh
// folder for the files a test makes.
class AddFilesPage : public ::testing::Test {
protected:
    void SetUp() override {
        sheet.show();
        QApplication::processEvents();
    }

    // Makes a file of n bytes in the test folder (or in a subfolder given as
    // part of the name) and returns its path.
    QString MakeFile(const QString& name, int nBytes = 3) const {
        const QString path = dir.File(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(QByteArray(nBytes, 'x'));
        return path;
    }
    QStringList MakeFiles(const QString& pattern, int nFirst, int nCount) const {
        QStringList paths;
        for (int i = nFirst; i < nFirst + nCount; ++i)
            paths << MakeFile(pattern.arg(i, 3, 10, QLatin1Char('0')));
        return paths;
    }
    // Names a file that no one can open: a link to nothing.
    QString MakeDanglingLink(const QString& name) const {
        const QString path = dir.File(name);
        EXPECT_TRUE(QFile::link(dir.File(QStringLiteral("nothing-here")), path));
        return path;
    }
    // A named pipe: opening it for reading would wait for a writer.
    QString MakePipe(const QString& name) const {
        const QString path = dir.File(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        return path;
    }
    QString Folder() const { return dir.Path(); }

    // Each row as "name|folder|size|type".
    QStringList Rows() const {
        QStringList rows;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << list.GetItemText(r, c);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QStringList Names() const {
        QStringList names;
        for (int r = 0; r < list.GetItemCount(); ++r)
            names << list.GetItemText(r, 0);
        return names;
    }
    // The messages shown so far as "I text" (information), "P text" (plain)
    // or "Q text" (question); clears them.
    QStringList TakeMessages() {
        QStringList texts;
        for (const ScriptedInteraction::Message& m : ui.Messages()) {
            const char* kind = m.kind == MsgKind::Information ? "I "
                               : m.kind == MsgKind::Plain     ? "P "
                                                              : "Q ";
            texts << QString::fromLatin1(kind) + m.text;
        }
        ui.Clear();
        return texts;
    }

    void AddImages(const QStringList& paths) {
        ui.QueueOpenFiles(paths);
        page.OnAddImages();
    }
    void AddFolder(const QString& folder) {
        ui.QueueFolder(folder);
        page.OnAddFolder();
    }
    // Drops the paths on the list as the desktop would, and lets the page
    // handle them.
    bool Drop(const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        const QPointF pos = QRectF(list.viewport()->rect()).center();
        QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &enter);
        QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &drop);
        QApplication::processEvents();
        return enter.isAccepted() && drop.isAccepted();
    }

    ScriptedInteraction ui;
    TempFolder dir;
    CConverterSheet sheet;
    CDlgAddFiles& page = sheet.GetAddFilesPage();
    CImageListCtrl& list = page.GetList();
};
