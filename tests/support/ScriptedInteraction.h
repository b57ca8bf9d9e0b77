#pragma once

#include "convert/Interaction.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>
#include <vector>

// A scripted stand-in for the program's interaction: it records every call
// and answers from queues that a test fills beforehand. Installs itself for
// its lifetime.
class ScriptedInteraction final : public IInteraction {
public:
    struct Message {
        QString text;
        MsgKind kind;
    };

    ScriptedInteraction() { SetInteraction(this); }
    ~ScriptedInteraction() override { SetInteraction(nullptr); }

    // Answers for Yes/No questions, in order; with none queued the answer is No.
    void QueueAnswer(MsgAnswer answer);
    // Results for the choosers, in order; with none queued they cancel.
    void QueueOpenFiles(QStringList files);
    void QueueFolder(QString folder);
    // What OpenWithDesktop returns.
    void SetOpenResult(bool ok);

    std::vector<Message> Messages() const;
    QStringList Opened() const;
    // The list of types that the last open-file dialog was given.
    QList<FileFilter> FileDialogFilters() const;
    // The captions of the folder choosers shown, in order.
    QStringList FolderCaptions() const;
    void Clear();

    MsgAnswer ShowMessage(const QString& strText, MsgKind kind) override;
    QStringList GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                 const QList<FileFilter>& filters) override;
    QString BrowseForFolder(const QString& strCaption, const QString& strStartDir) override;
    bool OpenWithDesktop(const QString& strTarget) override;

private:
    mutable std::mutex m_mutex;
    std::deque<MsgAnswer> m_answers;
    std::deque<QStringList> m_openFiles;
    std::deque<QString> m_folders;
    bool m_openResult = true;
    std::vector<Message> m_messages;
    QStringList m_opened;
    QList<FileFilter> m_filters;
    QStringList m_folderCaptions;
};
