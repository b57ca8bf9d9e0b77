#include "wizard/QtInteraction.h"

#include "wizard/OpenFileDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QThread>
#include <QUrl>
#include <QWizard>

namespace {

const QString kCaption = QStringLiteral("Zephyra");

// Runs fn on the interface thread and returns its result, blocking the caller.
template <typename Fn> auto OnGuiThread(Fn fn) -> decltype(fn()) {
    using Result = decltype(fn());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    Result result{};
    QMetaObject::invokeMethod(
        app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

// The window a box or chooser belongs to: the active window of the
// program, else (the user is working in another program) the program's
// open modal dialog or its main window, so that the box still opens over the
// wizard and blocks it.
QWidget* Owner() {
    if (QWidget* pActive = QApplication::activeWindow())
        return pActive;
    if (QWidget* pModal = QApplication::activeModalWidget())
        return pModal;
    for (QWidget* pTop : QApplication::topLevelWidgets())
        if (pTop->isVisible() && qobject_cast<QWizard*>(pTop))
            return pTop;
    return nullptr;
}

// A pattern that matches names in any letter case: "*.Bmp" -> "*.[bB][mM][pP]".
QString AnyCasePattern(const QString& strPattern) {
    QString result;
    for (const QChar c : strPattern) {
        if (c.toLower() != c.toUpper()) {
            result += QLatin1Char('[');
            result += c.toLower();
            result += c.toUpper();
            result += QLatin1Char(']');
        } else {
            result += c;
        }
    }
    return result;
}

// "Name (p1 p2 ...)", the form Qt's file dialog reads its types from.
QString QtNameFilter(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& pattern : filter.patterns)
        patterns << AnyCasePattern(pattern);
    return filter.strName + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

} // namespace

MsgAnswer QtInteraction::ShowMessage(const QString& strText, MsgKind kind) {
    return OnGuiThread([&] {
        QMessageBox box(Owner());
        box.setWindowTitle(kCaption);
        box.setText(strText);
        box.setTextFormat(Qt::PlainText);
        switch (kind) {
        case MsgKind::Information:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MsgKind::Plain:
            box.setIcon(QMessageBox::NoIcon);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MsgKind::YesNo:
            box.setIcon(QMessageBox::NoIcon);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        }
        const int answer = box.exec();
        if (kind != MsgKind::YesNo)
            return MsgAnswer::Ok;
        return answer == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    });
}

void KeepNoDialogSettings() {
    // A path below a file that is no folder: nothing can be opened there nor
    // made, and Qt keeps quiet about it.
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(QSettings::NativeFormat, scope, QStringLiteral("/dev/null"));
}

QtInteraction::QtInteraction() {
    KeepNoDialogSettings();
}

QStringList QtInteraction::GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                            const QList<FileFilter>& filters) {
    return OnGuiThread([&] {
        COpenFileDialog dialog(Owner(), strCaption, strDir);
        SetFileDialogFilters(dialog, filters);
        if (dialog.exec() != QDialog::Accepted)
            return QStringList();
        return dialog.ChosenFiles();
    });
}

QString QtInteraction::BrowseForFolder(const QString& strCaption, const QString& strStartDir) {
    return OnGuiThread([&] {
        // Qt's own dialog, like the open-file dialog, so that it wears the
        // program's look.
        return QFileDialog::getExistingDirectory(Owner(), strCaption, strStartDir,
                                                 QFileDialog::ShowDirsOnly |
                                                     QFileDialog::DontUseNativeDialog);
    });
}

bool QtInteraction::OpenWithDesktop(const QString& strTarget) {
    return OnGuiThread([&] {
        const QUrl url = QUrl::fromUserInput(strTarget, QDir::currentPath(), QUrl::AssumeLocalFile);
        return QDesktopServices::openUrl(url);
    });
}

void SetFileDialogFilters(QFileDialog& dialog, const QList<FileFilter>& filters) {
    QStringList nameFilters;
    for (const FileFilter& filter : filters)
        nameFilters << QtNameFilter(filter);
    // Qt's own dialog shows each type's name exactly as given; the desktop's
    // dialogs may shorten it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(nameFilters);
}
