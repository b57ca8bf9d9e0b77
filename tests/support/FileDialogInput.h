#pragma once

// Works Qt's real open-file dialog as a user does, with the mouse and the
// keyboard, while the program runs it modally.

#include "convert/Interaction.h"
#include "wizard/QtInteraction.h"

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QFileDialog;

namespace FileDialogInput {

// The program's interaction with Qt's real open-file dialog, for its
// lifetime; every other interaction goes on to the one it wraps.
class RealOpenFileDialog final : public IInteraction {
public:
    explicit RealOpenFileDialog(IInteraction& other);
    ~RealOpenFileDialog() override;

    MsgAnswer ShowMessage(const QString& strText, MsgKind kind) override;
    QStringList GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                 const QList<FileFilter>& filters) override;
    QString BrowseForFolder(const QString& strCaption, const QString& strStartDir) override;
    bool OpenWithDesktop(const QString& strTarget) override;

private:
    IInteraction& m_other;
    QtInteraction m_real;
};

// Does open (the click that opens the dialog) and works the dialog with
// drive once it shows, active, from within the dialog's own event loop.
// False when no dialog showed, or when it was still open after drive (it is
// cancelled then, at once after a fatal failure).
bool Work(const std::function<void()>& open, const std::function<void(QFileDialog&)>& drive);

// The dialog's file list as the user sees it: the plain list or the details
// (Qt remembers which one the user had last).
QAbstractItemView* FileList(QFileDialog& dialog);
// Waits until the list shows exactly these names, in any order.
bool WaitForShown(QFileDialog& dialog, QStringList names);
// The user types the folder's path as the file name and presses Enter: the
// dialog goes there. A list of completions that typing opened is closed
// first.
bool GoTo(QFileDialog& dialog, const QString& folder);
// The entry (its row) that shows the name (and, where given, the size that the details
// show); with two alike, the first. Invalid when there is none.
QModelIndex Entry(QFileDialog& dialog, const QString& name, qint64 nSize = -1);
// A click on the row, with the modifiers held.
void ClickEntry(QFileDialog& dialog, const QModelIndex& row, Qt::KeyboardModifiers modifiers = {});
void DoubleClickEntry(QFileDialog& dialog, const QModelIndex& row);

} // namespace FileDialogInput
