#pragma once

#include "pdf/RunFiles.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"
#include "support/UserInput.h"
#include "wizard/ConverterSheet.h"
#include "wizard/DlgAddFiles.h"
#include "wizard/ImageListCtrl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline void PrintTo(const QString& str, std::ostream* pOut) {
    *pOut << '"' << str.toStdString() << '"';
}

// The first page, shown in its wizard as the active window, with scripted
// dialogs and a fresh folder for the files a test makes. The helpers act as
// the user does: they click, type and drop through the window system.
class AddFilesPage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(UserInput::ShowActive(&sheet)); }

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
    // Makes a file of n bytes in the test folder under a name given as the
    // file system's bytes (no UTF-8, say) and returns its path as the program
    // holds it.
    QString MakeFileNamed(const QByteArray& name, int nBytes = 3) const {
        const QByteArray path = QFile::encodeName(dir.Path()) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path.toStdString();
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, QByteArray(nBytes, 'x').constData(), nBytes), nBytes);
            ::close(fd);
        }
        return NameFromNative(path);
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

    // --- The user's input ---------------------------------------------------

    QPushButton* Button(const char* name) const {
        auto* pButton = page.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(pButton, nullptr) << name;
        return pButton;
    }
    void ClickButton(const char* name) {
        if (QPushButton* pButton = Button(name))
            UserInput::Click(pButton);
    }
    // A click on a row with the mouse: it selects the row, makes it current
    // and puts the focus into the list.
    void ClickRow(int nRow) { UserInput::ClickCell(&list, nRow); }

    // Add Images, with the files the user picks in the dialog (none: the
    // dialog is cancelled).
    void AddImages(const QStringList& paths) {
        if (!paths.isEmpty())
            ui.QueueOpenFiles(paths);
        ClickButton("m_btnAddImages");
    }
    // Add Folder, with the folder the user picks.
    void AddFolder(const QString& folder) {
        ui.QueueFolder(folder);
        ClickButton("m_btnAddFolder");
    }
    // Drops the files on the list from a file manager; true when the list
    // took the drop. The dropped files have been handled when it returns.
    bool Drop(const QStringList& paths) { return UserInput::DropFiles(list.viewport(), paths); }

    // Opens the list's context menu by a right click on the row (or, for -1,
    // below the rows) and chooses the item; false when the menu or the item
    // is missing.
    bool ChooseFromMenu(const QString& strItem, int nRow = -1) {
        QPoint pos(list.viewport()->width() / 2, list.viewport()->height() - 4);
        if (nRow >= 0) {
            list.scrollTo(list.model()->index(nRow, 0));
            pos = list.visualRect(list.model()->index(nRow, 0)).center();
        }
        QMenu* pMenu = UserInput::OpenContextMenu(list.viewport(), pos);
        if (!pMenu)
            return false;
        const bool bChosen = UserInput::ChooseMenuItem(pMenu, strItem);
        if (!bChosen)
            pMenu->close();
        return bChosen && UserInput::WaitUntil([] { return !QApplication::activePopupWidget(); });
    }

    ScriptedInteraction ui;
    TempFolder dir;
    CConverterSheet sheet;
    CDlgAddFiles& page = sheet.GetAddFilesPage();
    CImageListCtrl& list = page.GetList();
};
