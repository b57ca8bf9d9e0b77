/*
 * Drives a real Qt file dialog from a test as a user would. RealOpenFileDialog installs itself as
 * the interaction while it lives, sending open-file requests to m_real and every other request to
 * the interaction it was given, which it sets back on destruction. Work arms a zero-interval poll
 * before calling the code that opens the modal dialog, so the poll fires inside the dialog's own
 * event loop and hands the dialog to a driving function. The other helpers find the dialog's file
 * view, move to a folder by typing its path, wait for expected entries and click entries at their
 * on-screen centres.
 */
#include "support/FileDialogInput.h"

#include "support/UserInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include <gtest/gtest.h>

namespace FileDialogInput {

// The object takes over as the current interaction at construction; every call except
// GetOpenFileNames is passed on to m_other.
RealOpenFileDialog::RealOpenFileDialog(IInteraction& other) : m_other(other) {
    SetInteraction(this);
}

RealOpenFileDialog::~RealOpenFileDialog() {
    // Sets back m_other, the interaction given at construction, not necessarily whatever was
    // current when this object is destroyed.
    SetInteraction(&m_other);
}

MsgAnswer RealOpenFileDialog::ShowMessage(const QString& strText, MsgKind kind) {
    return m_other.ShowMessage(strText, kind);
}

QStringList RealOpenFileDialog::GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                                 const QList<FileFilter>& filters) {
    return m_real.GetOpenFileNames(strCaption, strDir, filters);
}

QString RealOpenFileDialog::BrowseForFolder(const QString& strCaption, const QString& strStartDir) {
    return m_other.BrowseForFolder(strCaption, strStartDir);
}

bool RealOpenFileDialog::OpenWithDesktop(const QString& strTarget) {
    return m_other.OpenWithDesktop(strTarget);
}

bool Work(const std::function<void()>& open, const std::function<void(QFileDialog&)>& drive) {
    // Both flags are set by the poll handler, which runs inside the dialog's event loop while
    // open() is still running.
    bool bShown = false;
    bool bClosed = false;
    QTimer poll;
    // The 60-second deadline only bounds the wait for a dialog to appear.
    const QDeadlineTimer guard(60000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!pDialog) {
            // With no dialog in time, polling stops, and Work returns false once open() comes
            // back.
            if (guard.hasExpired())
                poll.stop();
            return;
        }
        // Polling stops before anything else so the handler runs only once; the waits below
        // process events and would otherwise let the timer fire again.
        poll.stop();
        bShown = UserInput::ShowActive(pDialog);
        if (bShown)
            drive(*pDialog);
        // A fatal assertion inside drive returns early, leaving the dialog open; rejecting it ends
        // the modal loop so open() can return.
        if (::testing::Test::HasFatalFailure())
            pDialog->reject();
        bClosed = UserInput::WaitUntil([&] { return !pDialog->isVisible(); });
        // A dialog that does not close by itself is rejected, and Work reports false.
        if (!bClosed)
            pDialog->reject();
    });
    // Interval 0 fires at the first pass of an event loop, which is the modal loop that open()
    // starts.
    poll.start(0);
    open();
    return bShown && bClosed;
}

QAbstractItemView* FileList(QFileDialog& dialog) {
    auto* pList = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    // The list view while the dialog is in list mode, otherwise the tree view of detail mode.
    return pList && pList->isVisible()
               ? pList
               : dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
}

// names is taken by value so sorting it leaves the caller's list alone; order does not matter, but
// any extra or missing entry keeps the wait going until WaitUntil gives up.
bool WaitForShown(QFileDialog& dialog, QStringList names) {
    names.sort();
    return UserInput::WaitUntil([&] {
        QAbstractItemView* pView = FileList(dialog);
        QStringList shown;
        // Only the rows directly under the view's root index are read, by their column-0 text.
        for (int r = 0; r < pView->model()->rowCount(pView->rootIndex()); ++r)
            shown << pView->model()->index(r, 0, pView->rootIndex()).data().toString();
        shown.sort();
        return shown == names;
    });
}

bool GoTo(QFileDialog& dialog, const QString& folder) {
    auto* pEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    UserInput::Click(pEdit);
    // Ctrl+A selects the text already in the field, so typing replaces it.
    UserInput::Key(Qt::Key_A, Qt::ControlModifier);
    UserInput::Type(folder);
    // An open completer popup would take the Return key; Escape closes it first.
    if (QApplication::activePopupWidget())
        UserInput::Key(Qt::Key_Escape);
    UserInput::Key(Qt::Key_Return);
    // Success needs the dialog still visible and its directory equal to folder exactly, so a path
    // written differently from the one the dialog reports never matches.
    return UserInput::WaitUntil(
        [&] { return dialog.isVisible() && dialog.directory().path() == folder; });
}

QModelIndex Entry(QFileDialog& dialog, const QString& name, qint64 nSize) {
    QAbstractItemView* pView = FileList(dialog);
    const QModelIndex root = pView->rootIndex();
    for (int r = 0; r < pView->model()->rowCount(root); ++r) {
        const QModelIndex idx = pView->model()->index(r, 0, root);
        if (idx.data().toString() != name)
            continue;
        // A negative nSize skips the size check; otherwise column 1 must show the size as the
        // system locale formats it.
        if (nSize >= 0 && pView->model()->index(r, 1, root).data().toString() !=
                              QLocale::system().formattedDataSize(nSize))
            continue;
        return idx;
    }
    // An invalid index means no entry matched the name and size.
    return {};
}

namespace {

QPoint Centre(QAbstractItemView* pView, const QModelIndex& row) {
    pView->scrollTo(row);
    // Events are processed so the scroll has taken effect before the row's rectangle is read.
    QCoreApplication::processEvents();
    return pView->visualRect(row).center();
}

} // namespace

void ClickEntry(QFileDialog& dialog, const QModelIndex& row, Qt::KeyboardModifiers modifiers) {
    QAbstractItemView* pView = FileList(dialog);
    UserInput::Click(pView->viewport(), Centre(pView, row), modifiers);
}

void DoubleClickEntry(QFileDialog& dialog, const QModelIndex& row) {
    QAbstractItemView* pView = FileList(dialog);
    UserInput::DoubleClick(pView->viewport(), Centre(pView, row));
}

} // namespace FileDialogInput
