#include "support/UserInput.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace UserInput {

namespace {

QWindow* WindowOf(QWidget* pWidget) {
    QWidget* pTop = pWidget->window();
    if (!pTop->windowHandle())
        pTop->winId();
    return pTop->windowHandle();
}

// Where input goes now: the open popup, else the window with the focus,
// else the active window.
QWindow* InputWindow() {
    if (QWidget* pPopup = QApplication::activePopupWidget())
        return WindowOf(pPopup);
    if (QWindow* pFocus = QGuiApplication::focusWindow())
        return pFocus;
    if (QWidget* pActive = QApplication::activeWindow())
        return WindowOf(pActive);
    return nullptr;
}

QPoint InWindow(QWidget* pWidget, QPoint pos, QWindow* pWindow) {
    if (pos.isNull())
        pos = pWidget->rect().center();
    return pWindow->mapFromGlobal(pWidget->mapToGlobal(pos));
}

} // namespace

bool WaitUntil(const std::function<bool()>& condition, int nBoundMs) {
    QDeadlineTimer deadline(nBoundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

bool ShowActive(QWidget* pWindow) {
    pWindow = pWindow->window();
    if (!pWindow->isVisible())
        pWindow->show();
    if (!QTest::qWaitForWindowExposed(pWindow, 60000))
        return false;
    pWindow->raise();
    pWindow->activateWindow();
    return WaitUntil([pWindow] {
        return QApplication::activeWindow() == pWindow &&
               QGuiApplication::focusWindow() == pWindow->windowHandle();
    });
}

void Click(QWidget* pWidget, QPoint pos, Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    QWindow* pWindow = WindowOf(pWidget);
    const QPoint at = InWindow(pWidget, pos, pWindow);
    QTest::mouseMove(pWindow, at);
    QTest::mouseClick(pWindow, button, modifiers, at);
    QCoreApplication::processEvents();
}

void DoubleClick(QWidget* pWidget, QPoint pos) {
    QWindow* pWindow = WindowOf(pWidget);
    const QPoint at = InWindow(pWidget, pos, pWindow);
    QTest::mouseMove(pWindow, at);
    QTest::mouseDClick(pWindow, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

void ClickCell(QAbstractItemView* pView, int nRow, int nCol, Qt::KeyboardModifiers modifiers,
               Qt::MouseButton button) {
    const QModelIndex index = pView->model()->index(nRow, nCol);
    pView->scrollTo(index);
    QCoreApplication::processEvents();
    Click(pView->viewport(), pView->visualRect(index).center(), modifiers, button);
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (QWindow* pWindow = InputWindow())
        QTest::keyClick(pWindow, key, modifiers);
    QCoreApplication::processEvents();
}

void Type(const QString& strText) {
    for (const QChar c : strText) {
        if (QWindow* pWindow = InputWindow())
            QTest::keyClick(pWindow, c.toLatin1());
    }
    QCoreApplication::processEvents();
}

QMenu* OpenContextMenu(QWidget* pWidget, QPoint pos) {
    Click(pWidget, pos, {}, Qt::RightButton);
    QMenu* pMenu = nullptr;
    WaitUntil([&] {
        pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return pMenu != nullptr && pMenu->isVisible();
    });
    return pMenu;
}

bool ChooseMenuItem(QMenu* pMenu, const QString& strText) {
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->isSeparator() || !pAction->isEnabled())
            continue;
        if (QString(pAction->text()).remove(QLatin1Char('&')) != strText)
            continue;
        Click(pMenu, pMenu->actionGeometry(pAction).center());
        return true;
    }
    return false;
}

QWidget* FocusWidget() {
    return QApplication::focusWidget();
}

} // namespace UserInput
