#pragma once

// Drives widgets as a user does: mouse clicks and key presses enter through
// the window system (the platform's event queue), so that focus, selection,
// shortcuts, Tab and context menus behave as they do on a desktop. Works on
// the offscreen platform and in a real X server.

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QComboBox;
class QMenu;
class QMimeData;
class QWidget;

namespace UserInput {

// Serves events until the condition holds; false if it still does not hold
// after the bound, which is only a guard against a test that would hang.
bool WaitUntil(const std::function<bool()>& condition, int nBoundMs = 60000);

// Shows the window if it is hidden, asks for it to be activated and waits
// until the window system reports it as the active window.
[[nodiscard]] bool ShowActive(QWidget* pWindow);

// A click of the mouse button at the widget's centre, or at pos in the
// widget's own coordinates.
void Click(QWidget* pWidget, QPoint pos = QPoint(), Qt::KeyboardModifiers modifiers = {},
           Qt::MouseButton button = Qt::LeftButton);
void DoubleClick(QWidget* pWidget, QPoint pos = QPoint());

// Moves the mouse, no button down, to pos in the widget's own coordinates
// (or its centre) and leaves it resting there, as a user hovering over it.
void MoveMouse(QWidget* pWidget, QPoint pos = QPoint());
// Turns the mouse wheel over the widget (at pos, or its centre) by a number
// of notches: positive away from the user (up), negative towards (down).
void Wheel(QWidget* pWidget, int nNotches, QPoint pos = QPoint());

// A click on a cell of a list or table, scrolled into view first as a user
// would scroll to it.
void ClickCell(QAbstractItemView* pView, int nRow, int nCol = 0,
               Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton);

// Picks row nRow of a drop-down list with the mouse: the button goes down on
// the list, which opens it, and comes up on the row. A list keeps itself
// open when the button comes up soon after the press (a plain click), and
// takes the row under the mouse when it comes up later; either way the row
// is then chosen, whatever the machine's speed. False when the list did not
// open or close, or ended on another row.
[[nodiscard]] bool ChooseFromList(QComboBox* pList, int nRow);

// A key press and release in the active window: it reaches whatever widget
// has the keyboard focus (or the open popup menu).
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
// Types the text, character by character, into the focused widget.
void Type(const QString& strText);
// The keyboard's Menu key: as the X platform does, it asks the focused
// widget for its context menu (reason: keyboard), then hands the key on.
void MenuKey();

// Opens the context menu of the widget by a right click (at pos, or the
// centre) and returns the popup menu that opened, or null.
QMenu* OpenContextMenu(QWidget* pWidget, QPoint pos = QPoint());
// Clicks the item of an open popup menu whose text (mnemonic marks
// removed) is strText; false when there is no such enabled item.
bool ChooseMenuItem(QMenu* pMenu, const QString& strText);

// The widget that has the keyboard focus now.
QWidget* FocusWidget();

// Drags the data from another program over the widget (at pos in its own
// coordinates, or its centre) and drops it there, as the window system
// hands a drop over. True when the widget took the drag and the drop; a
// refused drag is left again without a drop. Queued work that the drop
// started has run when it returns.
bool Drop(QWidget* pTarget, const QMimeData& data, QPoint pos = QPoint());
// The same with the local files' paths, as a file manager drops them.
bool DropFiles(QWidget* pTarget, const QStringList& paths, QPoint pos = QPoint());

// Asks the window to close, as its close box in the title bar does.
void CloseWindow(QWidget* pWindow);

} // namespace UserInput
