#pragma once

#include "convert/Interaction.h"

class QFileDialog;

// The program's interaction: Qt message boxes, file and folder dialogs and
// QDesktopServices. Calls from a thread other than the interface thread are
// carried out on the interface thread while the caller waits.
class QtInteraction final : public IInteraction {
public:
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
