#include "wizard/QtInteraction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

namespace {

const QString kCaption = QStringLiteral("Zephyra");

// Runs fn on the interface thread and returns its result, blocking the caller.
template <typename Fn> auto OnGuiThread(Fn fn) -> decltype(fn()) {
    using Result = decltype(fn());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    Result result{};
    QMetaObject::invokeMethod(app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

QWidget* Owner() { return QApplication::activeWindow(); }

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

QStringList QtInteraction::GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                            const QStringList& filters) {
    return OnGuiThread([&] {
        return QFileDialog::getOpenFileNames(Owner(), strCaption, strDir,
                                             filters.join(QStringLiteral(";;")));
    });
}

QString QtInteraction::BrowseForFolder(const QString& strCaption, const QString& strStartDir) {
    return OnGuiThread([&] {
        return QFileDialog::getExistingDirectory(Owner(), strCaption, strStartDir,
                                                 QFileDialog::ShowDirsOnly);
    });
}

bool QtInteraction::OpenWithDesktop(const QString& strTarget) {
    return OnGuiThread([&] {
        const QUrl url = QUrl::fromUserInput(strTarget, QDir::currentPath(),
                                             QUrl::AssumeLocalFile);
        return QDesktopServices::openUrl(url);
    });
}
