/*
 * Drives widgets as a user would, by sending mouse, wheel, key, context-menu, drag-and-drop and
 * close input to their windows instead of calling widget methods. Positions are given in widget
 * coordinates, with the widget's centre as the default. They are mapped through global coordinates
 * into the top-level window, and into native pixels where the window-system interface is fed
 * directly. Keys go to InputWindow, which follows popups and focus as they change. Each action
 * processes pending events before it returns, and WaitUntil waits for effects the window system
 * delivers later.
 */
#include "support/UserInput.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <QtGui/qpa/qplatformdrag.h>
#include <QtGui/qpa/qwindowsysteminterface.h>

namespace UserInput {

namespace {

// winId forces a native window to be made, so even a widget never shown gets a QWindow to receive
// events.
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
    // A popup that just closed may still hold the focus for a moment, until
    // the window system hands it back; it takes no keys any more.
    if (QWindow* pFocus = QGuiApplication::focusWindow(); pFocus && pFocus->isVisible())
        return pFocus;
    if (QWidget* pActive = QApplication::activeWindow())
        return WindowOf(pActive);
    return nullptr;
}

// A null pos, (0, 0), stands for the widget's centre, so the top-left corner itself cannot be
// targeted.
QPoint InWindow(QWidget* pWidget, QPoint pos, QWindow* pWindow) {
    if (pos.isNull())
        pos = pWidget->rect().center();
    return pWindow->mapFromGlobal(pWidget->mapToGlobal(pos));
}

} // namespace

// The condition is checked first, so one already true returns at once without processing events.
// Otherwise events are processed in 10 ms slices, with a 5 ms wait each time, until the condition
// holds or nBoundMs passes.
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
    // The window must be exposed within a minute, then it is raised and activated. True only when
    // Qt's active window and the focused QWindow are both this window.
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
    // The mouse moves first, so hover and enter events arrive before the press, as with a real
    // mouse.
    QTest::mouseMove(pWindow, at);
    QTest::mouseClick(pWindow, button, modifiers, at);
    QCoreApplication::processEvents();
}

void MoveMouse(QWidget* pWidget, QPoint pos) {
    QWindow* pWindow = WindowOf(pWidget);
    QTest::mouseMove(pWindow, InWindow(pWidget, pos, pWindow));
    QCoreApplication::processEvents();
}

void Wheel(QWidget* pWidget, int nNotches, QPoint pos) {
    QWindow* pWindow = WindowOf(pWidget);
    const QPoint at = InWindow(pWidget, pos, pWindow);
    QTest::mouseMove(pWindow, at);
    // One notch is 120 eighths of a degree; the window system speaks in
    // native pixels of the window.
    QWindowSystemInterface::handleWheelEvent(
        pWindow, QHighDpi::toNativeLocalPosition(QPointF(at), pWindow),
        QHighDpi::toNativeGlobalPosition(QPointF(pWindow->mapToGlobal(at)), pWindow), QPoint(),
        QPoint(0, nNotches * 120));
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
    // The cell is scrolled into view first so that visualRect lies inside the viewport; the click
    // then lands at the cell's centre.
    pView->scrollTo(index);
    QCoreApplication::processEvents();
    Click(pView->viewport(), pView->visualRect(index).center(), modifiers, button);
}

bool ChooseFromList(QComboBox* pList, int nRow) {
    QAbstractItemView* pView = pList->view();
    QWindow* pWindow = WindowOf(pList);
    const QPoint at = InWindow(pList, QPoint(), pWindow);
    QTest::mouseMove(pWindow, at);
    // Only the press is sent here, and it opens the popup. The release follows over the chosen
    // row, as a press, drag and release choice.
    QTest::mousePress(pWindow, Qt::LeftButton, {}, at);
    if (!WaitUntil([pView] { return pView->isVisible(); }))
        return false;
    // The button comes up on the row, in the list's own window.
    const QModelIndex index = pView->model()->index(nRow, pList->modelColumn());
    pView->scrollTo(index);
    QCoreApplication::processEvents();
    QWindow* pPopup = WindowOf(pView);
    const QPoint rowAt =
        pPopup->mapFromGlobal(pView->viewport()->mapToGlobal(pView->visualRect(index).center()));
    QTest::mouseMove(pPopup, rowAt);
    QTest::mouseRelease(pPopup, Qt::LeftButton, {}, rowAt);
    QCoreApplication::processEvents();
    // Still open: the release counted as the end of a plain click.
    if (pView->isVisible())
        ClickCell(pView, nRow, pList->modelColumn());
    // Closed, and the keyboard back with the list's window, as after a
    // user's choice.
    QWindow* pOwner = WindowOf(pList);
    // True only when the popup has closed, the focus is back with the list's window and the chosen
    // row is current.
    return WaitUntil([pView, pOwner] {
               return !pView->isVisible() && QGuiApplication::focusWindow() == pOwner;
           }) &&
           pList->currentIndex() == nRow;
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (QWindow* pWindow = InputWindow())
        QTest::keyClick(pWindow, key, modifiers);
    QCoreApplication::processEvents();
}

void Type(const QString& strText) {
    // The input window is looked up again for each character, since a typed character may open or
    // close a popup.
    for (const QChar c : strText) {
        if (QWindow* pWindow = InputWindow())
            QTest::keyClick(pWindow, c.toLatin1());
    }
    QCoreApplication::processEvents();
}

void MenuKey() {
    QWindow* pWindow = InputWindow();
    if (!pWindow)
        return;
    // The context-menu event is raised at the mouse cursor's position and marked as not coming
    // from the mouse. The Menu key itself is then sent as well.
    const QPoint global = QCursor::pos();
    QWindowSystemInterface::handleContextMenuEvent(
        pWindow, false, QHighDpi::toNativeLocalPosition(pWindow->mapFromGlobal(global), pWindow),
        QHighDpi::toNativeGlobalPosition(global, pWindow), Qt::NoModifier);
    QCoreApplication::processEvents();
    Key(Qt::Key_Menu);
}

QMenu* OpenContextMenu(QWidget* pWidget, QPoint pos) {
    Click(pWidget, pos, {}, Qt::RightButton);
    QMenu* pMenu = nullptr;
    // pMenu stays null when no menu shows within WaitUntil's default bound.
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
        // The text is compared with its mnemonic ampersands removed, so "&Open" matches "Open".
        // The first enabled, non-separator match is clicked.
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

bool Drop(QWidget* pTarget, const QMimeData& data, QPoint pos) {
    QWindow* pWindow = WindowOf(pTarget);
    // The window system speaks in native pixels of the window.
    const QPoint at = QHighDpi::toNativeLocalPosition(InWindow(pTarget, pos, pWindow), pWindow);
    // A drop is sent only when the window accepted the drag at this point, as in a real drag, and
    // the result tells whether the target took the data.
    const QPlatformDragQtResponse drag = QWindowSystemInterface::handleDrag(
        pWindow, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier);
    bool bTaken = false;
    if (drag.isAccepted()) {
        const QPlatformDropQtResponse drop = QWindowSystemInterface::handleDrop(
            pWindow, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier);
        bTaken = drop.isAccepted();
    } else {
        // The drag leaves the window again (no data: a leave).
        QWindowSystemInterface::handleDrag(pWindow, nullptr, at, Qt::CopyAction, Qt::NoButton,
                                           Qt::NoModifier);
    }
    QCoreApplication::processEvents();
    return bTaken;
}

bool DropFiles(QWidget* pTarget, const QStringList& paths, QPoint pos) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    return Drop(pTarget, data, pos);
}

void CloseWindow(QWidget* pWindow) {
    // Delivered synchronously, so the close event, and whatever the window does in answer to it,
    // has run before the call returns.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        WindowOf(pWindow));
    QCoreApplication::processEvents();
}

} // namespace UserInput
