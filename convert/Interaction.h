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

class IInteraction {
public:
    virtual ~IInteraction() = default;

    // Shows the text with the caption "Zephyra"; may be called from any thread
    // and returns once the user has answered.
    virtual MsgAnswer ShowMessage(const QString& strText, MsgKind kind) = 0;

    // Multi-select open-file dialog; an empty list when cancelled.
    virtual QStringList GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                         const QStringList& filters) = 0;

    // Folder chooser; an empty text when cancelled.
    virtual QString BrowseForFolder(const QString& strCaption, const QString& strStartDir) = 0;

    // Opens a file, a folder or an address (http:, mailto:) with the desktop.
    virtual bool OpenWithDesktop(const QString& strTarget) = 0;
};

// The interaction in force. Until one is installed, a silent one answers
// every message with Ok or No and cancels every chooser.
IInteraction& Interaction();
// Installs an interaction (not owned); nullptr restores the silent one.
void SetInteraction(IInteraction* pInteraction);
