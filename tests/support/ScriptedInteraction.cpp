/*
 * Records each call the program makes through its interaction and answers from queues that a test
 * filled beforehand. Every method takes the same mutex, so the program may call in from worker
 * threads while the test queues answers or reads the records. Each queue is first in, first out,
 * and each call consumes at most one entry. A call that finds its queue empty gets a No or a
 * cancel.
 */
#include "support/ScriptedInteraction.h"

void ScriptedInteraction::QueueAnswer(MsgAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(answer);
}

void ScriptedInteraction::QueueOpenFiles(QStringList files) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openFiles.push_back(std::move(files));
}

void ScriptedInteraction::QueueFolder(QString folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.push_back(std::move(folder));
}

void ScriptedInteraction::SetOpenResult(bool ok) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openResult = ok;
}

std::vector<ScriptedInteraction::Message> ScriptedInteraction::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

QStringList ScriptedInteraction::Opened() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
}

QList<FileFilter> ScriptedInteraction::FileDialogFilters() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filters;
}

QStringList ScriptedInteraction::FolderCaptions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folderCaptions;
}

// Empties every queue and record, but leaves m_openResult as last set.
void ScriptedInteraction::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.clear();
    m_openFiles.clear();
    m_folders.clear();
    m_messages.clear();
    m_opened.clear();
    m_filters.clear();
    m_folderCaptions.clear();
}

// Every message is recorded. Only YesNo questions consume a queued answer, and other kinds always
// get Ok, so information messages never use up the answers queued for questions.
MsgAnswer ScriptedInteraction::ShowMessage(const QString& strText, MsgKind kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({strText, kind});
    if (kind != MsgKind::YesNo)
        return MsgAnswer::Ok;
    if (m_answers.empty())
        return MsgAnswer::No;
    const MsgAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QStringList ScriptedInteraction::GetOpenFileNames(const QString&, const QString&,
                                                  const QList<FileFilter>& filters) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the filters of the latest call are kept, and they are overwritten even when no files
    // are queued.
    m_filters = filters;
    if (m_openFiles.empty())
        return {};
    QStringList files = m_openFiles.front();
    m_openFiles.pop_front();
    return files;
}

// The caption is recorded before the queue is checked, so a cancelled chooser still shows in
// FolderCaptions.
QString ScriptedInteraction::BrowseForFolder(const QString& strCaption, const QString&) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folderCaptions << strCaption;
    if (m_folders.empty())
        return {};
    QString folder = m_folders.front();
    m_folders.pop_front();
    return folder;
}

// Every target is recorded, and each call returns the same m_openResult whatever the target.
bool ScriptedInteraction::OpenWithDesktop(const QString& strTarget) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opened.push_back(strTarget);
    return m_openResult;
}
