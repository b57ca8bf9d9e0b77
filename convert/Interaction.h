#pragma once

#include <QString>
#include <QStringList>

// Every modal or outside interaction of the program goes through this
// interface: message boxes, file and folder choosers, and handing a file,
// folder or address to the desktop. The program installs the Qt
// implementation; tests install a scripted one.
enum class MsgKind {
    Information, // information icon, OK
    Plain,       // no icon, OK
    YesNo,       // question without icon, Yes and No
};

enum class MsgAnswer { Ok, Yes, No };

// One entry of the open-file dialog's list of types: the name shown and the
// wildcard patterns it stands for. Patterns match names in any letter case.
struct FileFilter {
    QString strName;
    QStringList patterns;
    bool operator==(const FileFilter&) const = default;
};

class IInteraction {
public:
    virtual ~IInteraction() = default;

    // Shows the text with the caption "Zephyra"; may be called from any thread
    // and returns once the user has answered.
    virtual MsgAnswer ShowMessage(const QString& strText, MsgKind kind) = 0;

    // Multi-select open-file dialog with the given list of types, the first
    // one selected; the full paths of the chosen files in the order the
    // dialog gives them, or an empty list when cancelled. An empty caption
    // or folder leaves the dialog's own.
    virtual QStringList GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                         const QList<FileFilter>& filters) = 0;

    // Folder chooser; the chosen folder's path, or an empty text when
    // cancelled.
    virtual QString BrowseForFolder(const QString& strCaption, const QString& strStartDir) = 0;

    // Opens a file, a folder or an address (http:, mailto:) with the desktop.
    virtual bool OpenWithDesktop(const QString& strTarget) = 0;
};

// The interaction in force. Until one is installed, a silent one answers
// every message with Ok or No and cancels every chooser.
IInteraction& Interaction();
// Installs an interaction (not owned); nullptr restores the silent one.
void SetInteraction(IInteraction* pInteraction);
