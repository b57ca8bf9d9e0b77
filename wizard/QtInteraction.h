#pragma once

#include "convert/Interaction.h"

class QFileDialog;

// The program's interaction: Qt message boxes, file and folder dialogs and
// QDesktopServices. Calls from a thread other than the interface thread are
// carried out on the interface thread while the caller waits.
class QtInteraction final : public IInteraction {
public:
    // Leaves Qt's file dialogs no settings to read or write (see
    // KeepNoDialogSettings).
    QtInteraction();

    MsgAnswer ShowMessage(const QString& strText, MsgKind kind) override;
    QStringList GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                 const QList<FileFilter>& filters) override;
    QString BrowseForFolder(const QString& strCaption, const QString& strStartDir) override;
    bool OpenWithDesktop(const QString& strTarget) override;
};

// Gives Qt's own open-file dialog the list of types: each shown by its name
// exactly, its patterns matching names in any letter case. The first type is
// selected.
void SetFileDialogFilters(QFileDialog& dialog, const QList<FileFilter>& filters);

// Qt's file and folder dialogs keep the folder last visited, their history,
// view and column widths in the user's settings, and start from them the next
// time. The program remembers nothing between runs: for the whole process
// the user's and the system's settings lie where none can be read or made.
void KeepNoDialogSettings();
