// The image list as the user works it: rows clicked with the mouse, the
// buttons, the Delete key, the context menu, the column headings and the
// keyboard's focus moving through the page.
#include "add_files_fixture.h"

#include "wizard/ShellIcons.h"
#include "wizard/SystemIcons.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

#include <functional>

namespace {

const QString kEmpty = QStringLiteral("I There are no files in the list         ");
const QString kSelectToRemove = QStringLiteral("I Please select a file to remove from the List ");
const QString kSelectToMove = QStringLiteral("I Please select a file from the List      ");

QStringList Split(const char* names) {
    return QString::fromLatin1(names).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

class ListOperations : public AddFilesPage {
protected:
    // Empties the list with Remove All and adds n rows a.jpg, b.png, c.jpg, ...
    // with Add Images.
    void Fill(int nRows) {
        if (list.GetItemCount() > 0)
            ClickButton("m_btnRemoveAll");
        QStringList paths;
        for (int i = 0; i < nRows; ++i)
            paths << MakeFile(QString(QChar(u'a' + i)) +
                              (i % 2 ? QStringLiteral(".png") : QStringLiteral(".jpg")));
        AddImages(paths);
        ASSERT_EQ(list.GetItemCount(), nRows);
        TakeMessages();
    }
    QList<int> Icons() const {
        QList<int> icons;
        for (int r = 0; r < list.GetItemCount(); ++r)
            icons << list.GetItemImage(r);
        return icons;
    }
    // Moves the focus back into the list with Shift+Tab, as a user who
    // clicked a button goes back to the list from the keyboard.
    bool BackTabIntoList() {
        for (int i = 0; i < 12 && UserInput::FocusWidget() != &list; ++i)
            UserInput::Key(Qt::Key_Backtab, Qt::ShiftModifier);
        return UserInput::FocusWidget() == &list;
    }
    // The row that the keyboard works from.
    int CurrentRow() const { return list.currentIndex().row(); }
};

// --- Remove, Remove All, Up, Down -------------------------------------------

TEST_F(ListOperations, RemoveTakesTheClickedRowAloneEveryWay) {
    const struct {
        const char* how;
        std::function<void(int nRow)> remove;
    } ways[] = {
        {"Remove button", [&](int) { ClickButton("m_btnRemove"); }},
        {"Delete key", [&](int) { UserInput::Key(Qt::Key_Delete); }},
        {"context menu", [&](int nRow) { EXPECT_TRUE(ChooseFromMenu("Remove", nRow)); }},
    };
    const struct {
        int nRows, nClicked;
        const char* after;
        int nSelectedAfter;
    } cases[] = {
        {5, 1, "a.jpg,c.jpg,d.png,e.jpg", 1}, // a middle row: the next takes its place
        {5, 0, "b.png,c.jpg,d.png,e.jpg", 0}, // the first
        {3, 2, "a.jpg,b.png", 1},             // the last: the new last is selected
        {1, 0, "", -1},                       // the only one: nothing is selected
    };
    for (const auto& way : ways) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << way.how << ", row " << c.nClicked << " of " << c.nRows);
            Fill(c.nRows);
            ClickRow(c.nClicked);
            ASSERT_EQ(list.GetSelectedRow(), c.nClicked);
            way.remove(c.nClicked);
            EXPECT_EQ(Names(), Split(c.after));
            EXPECT_EQ(list.GetSelectedRow(), c.nSelectedAfter);
            EXPECT_TRUE(TakeMessages().isEmpty());
        }
    }
}

TEST_F(ListOperations, UpAndDownMoveTheClickedRowOnePlaceEveryWay) {
    const struct {
        const char* how;
        std::function<void(int nRow)> up, down;
    } ways[] = {
        {"buttons", [&](int) { ClickButton("m_btnUp"); }, [&](int) { ClickButton("m_btnDown"); }},
        {"context menu", [&](int nRow) { EXPECT_TRUE(ChooseFromMenu("Up", nRow)); },
         [&](int nRow) { EXPECT_TRUE(ChooseFromMenu("Down", nRow)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        Fill(5);
        const QStringList rows = Rows();
        const QList<int> icons = Icons();
        ASSERT_NE(icons[1], icons[2]);

        ClickRow(2);
        way.up(2);
        EXPECT_EQ(Names(), Split("a.jpg,c.jpg,b.png,d.png,e.jpg"));
        EXPECT_EQ(list.GetSelectedRow(), 1);
        // The moved row shows its own icon.
        EXPECT_EQ(list.GetItemImage(1), icons[2]);

        way.down(1);
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(Icons(), icons);
        EXPECT_EQ(list.GetSelectedRow(), 2);

        // Up on the first row and Down on the last change nothing, silently.
        ClickRow(0);
        way.up(0);
        ClickRow(4);
        way.down(4);
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(list.GetSelectedRow(), 4);
        EXPECT_TRUE(TakeMessages().isEmpty());
    }
}

TEST_F(ListOperations, ArrowKeysGoOnFromWhereTheMovedRowStands) {
    Fill(5);
    // Up with the button, back to the list with Shift+Tab, then Down: the
    // row below the moved one is next.
    ClickRow(2);
    ClickButton("m_btnUp");
    ASSERT_EQ(list.GetSelectedRow(), 1);
    ASSERT_TRUE(BackTabIntoList());
    EXPECT_EQ(CurrentRow(), 1);
    UserInput::Key(Qt::Key_Down);
    EXPECT_EQ(list.GetSelectedRow(), 2);
    EXPECT_EQ(list.GetItemText(2, 0), QStringLiteral("b.png"));

    // Down from the context menu, then Up: the row above the moved one.
    ASSERT_TRUE(ChooseFromMenu(QStringLiteral("Down"), 2)); // b.png to row 3
    ASSERT_EQ(list.GetSelectedRow(), 3);
    EXPECT_EQ(CurrentRow(), 3);
    UserInput::Key(Qt::Key_Up);
    EXPECT_EQ(list.GetSelectedRow(), 2);
    EXPECT_EQ(list.GetItemText(2, 0), QStringLiteral("d.png"));

    // After Remove, the keyboard goes on from the row that took the place.
    ClickRow(1);
    UserInput::Key(Qt::Key_Delete);
    ASSERT_EQ(Names(), Split("a.jpg,d.png,b.png,e.jpg"));
    UserInput::Key(Qt::Key_Down);
    EXPECT_EQ(list.GetSelectedRow(), 2);
    EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(ListOperations, EmptyListAndNoSelectionAreReported) {
    const struct {
        const char* what;
        std::function<void()> run;
        QString noSelectionMessage; // empty: the action needs no selection
    } cases[] = {
        {"Remove button", [&] { ClickButton("m_btnRemove"); }, kSelectToRemove},
        {"Delete key", [&] { UserInput::Key(Qt::Key_Delete); }, kSelectToRemove},
        {"Remove All button", [&] { ClickButton("m_btnRemoveAll"); }, QString()},
        {"Up button", [&] { ClickButton("m_btnUp"); }, kSelectToMove},
        {"Down button", [&] { ClickButton("m_btnDown"); }, kSelectToMove},
        {"Remove item", [&] { EXPECT_TRUE(ChooseFromMenu("Remove")); }, kSelectToRemove},
        {"Remove All item", [&] { EXPECT_TRUE(ChooseFromMenu("Remove All")); }, QString()},
        {"Up item", [&] { EXPECT_TRUE(ChooseFromMenu("Up")); }, kSelectToMove},
        {"Down item", [&] { EXPECT_TRUE(ChooseFromMenu("Down")); }, kSelectToMove},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(0);
        UserInput::Click(list.viewport());
        ASSERT_EQ(UserInput::FocusWidget(), &list);
        c.run();
        EXPECT_EQ(TakeMessages(), QStringList{kEmpty});

        // Rows, none selected, the focus in the list from the keyboard.
        Fill(2);
        ASSERT_TRUE(BackTabIntoList());
        ASSERT_EQ(list.GetSelectedRow(), -1);
        c.run();
        if (c.noSelectionMessage.isEmpty()) {
            // Remove All asks nothing and empties the list.
            EXPECT_TRUE(TakeMessages().isEmpty());
            EXPECT_EQ(list.GetItemCount(), 0);
        } else {
            EXPECT_EQ(TakeMessages(), QStringList{c.noSelectionMessage});
            EXPECT_EQ(list.GetItemCount(), 2);
            EXPECT_EQ(list.GetSelectedRow(), -1);
        }
    }
}

// --- The keyboard's focus ------------------------------------------------------

TEST_F(ListOperations, TabAndShiftTabLeaveTheList) {
    Fill(3);
    ClickRow(1);
    UserInput::Key(Qt::Key_Tab);
    EXPECT_EQ(UserInput::FocusWidget(), Button("m_btnAddImages"));
    EXPECT_EQ(list.GetSelectedRow(), 1);

    ClickRow(1);
    UserInput::Key(Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* pFocus = UserInput::FocusWidget();
    ASSERT_NE(pFocus, nullptr);
    EXPECT_NE(pFocus, &list);
    EXPECT_FALSE(list.isAncestorOf(pFocus));
    EXPECT_EQ(list.GetSelectedRow(), 1);
}

TEST_F(ListOperations, TabWalksThePageInTemplateOrder) {
    Fill(2);
    ClickRow(0);
    QList<QWidget*> expected{
        Button("m_btnAddImages"), Button("m_btnRemove"),  Button("m_btnRemoveAll"),
        Button("m_btnUp"),        Button("m_btnDown"),    &page.GetOutputEdit(),
        Button("m_btnBrowse"),    Button("m_btnSetView"), Button("m_btnAddFolder")};
    QList<QWidget*> forward;
    for (int i = 0; i < expected.size(); ++i) {
        UserInput::Key(Qt::Key_Tab);
        forward << UserInput::FocusWidget();
    }
    EXPECT_EQ(forward, expected);

    QList<QWidget*> backward;
    expected.removeLast();
    expected.prepend(&list);
    for (int i = 0; i < expected.size(); ++i) {
        UserInput::Key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(UserInput::FocusWidget());
    }
    EXPECT_EQ(backward, expected);
    EXPECT_EQ(list.GetSelectedRow(), 0);
}

// --- The context menu ------------------------------------------------------------

TEST_F(ListOperations, ContextMenuOffersThePageCommands) {
    Fill(3);
    ClickRow(2);
    QMenu* pMenu = UserInput::OpenContextMenu(list.viewport(),
                                              list.visualRect(list.model()->index(2, 0)).center());
    ASSERT_NE(pMenu, nullptr);
    QStringList items;
    for (QAction* pAction : pMenu->actions())
        items << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
    EXPECT_EQ(items,
              QStringLiteral("Add &Folder,-,Add &Images,-,&Remove,-,Remove &All,-,&Up,-,&Down")
                  .split(QLatin1Char(',')));
    // Esc closes it and runs nothing.
    UserInput::Key(Qt::Key_Escape);
    ASSERT_TRUE(UserInput::WaitUntil([] { return !QApplication::activePopupWidget(); }));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(list.GetItemCount(), 3);

    // The adding commands (removing and moving are tested with their buttons).
    ui.QueueOpenFiles({MakeFile(QStringLiteral("z.png"))});
    ASSERT_TRUE(ChooseFromMenu(QStringLiteral("Add Images")));
    EXPECT_EQ(Names(), Split("a.jpg,b.png,c.jpg,z.png"));
    ui.QueueFolder(dir.File(QStringLiteral("nowhere")));
    ASSERT_TRUE(ChooseFromMenu(QStringLiteral("Add Folder")));
    EXPECT_EQ(ui.FolderCaptions(), QStringList{QStringLiteral("Please select a source folder")});
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("I Please select a valid folder           ")});
}

TEST_F(ListOperations, MenuKeyOpensTheMenuNearThePageCorner) {
    Fill(2);
    ClickRow(1);
    UserInput::MenuKey();
    ASSERT_TRUE(UserInput::WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(pMenu->pos(), page.mapToGlobal(QPoint(5, 5)));
    // Chosen from the keyboard too: R is the mnemonic of Remove.
    UserInput::Key(Qt::Key_R);
    ASSERT_TRUE(UserInput::WaitUntil([] { return !QApplication::activePopupWidget(); }));
    EXPECT_EQ(Names(), Split("a.jpg"));
}

// --- Column headings ---------------------------------------------------------------

TEST_F(ListOperations, HeaderClicksMarkColumnsButMoveNoRow) {
    Fill(4);
    const QStringList rows = Rows();
    ClickRow(1);
    QHeaderView* pHeader = list.horizontalHeader();
    const auto click = [&](int nCol, Qt::KeyboardModifiers modifiers) {
        const QPoint pos(pHeader->sectionViewportPosition(nCol) + 10, pHeader->height() / 2);
        UserInput::Click(pHeader->viewport(), pos, modifiers);
    };
    click(0, Qt::NoModifier);
    EXPECT_EQ(list.GetMarkedColumns(), QList<int>{0});
    EXPECT_TRUE(pHeader->isSortIndicatorShown());
    EXPECT_EQ(pHeader->sortIndicatorSection(), 0);
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(list.GetMarkedColumns(), (QList<int>{0, 1}));
    click(1, Qt::NoModifier);
    EXPECT_EQ(list.GetMarkedColumns(), QList<int>{1});
    EXPECT_EQ(pHeader->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(list.GetSelectedRow(), 1);
    // Marked cells are shaded.
    EXPECT_TRUE(list.item(0, 1)->data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(list.item(0, 0)->data(Qt::BackgroundRole).isValid());
}

// --- Icons ----------------------------------------------------------------------

TEST_F(AddFilesPage, EveryAcceptedTypeShowsAnImageIcon) {
    // The types of Add Folder, the types only a drop takes, and Add Images.
    for (const char* name :
         {"a.bmp", "b.jpg", "c.jpeg", "d.jfif", "e.tif", "f.tiff", "g.png", "h.ico", "i.JFIF"})
        MakeFile(QStringLiteral("folder/") + QString::fromLatin1(name));
    AddFolder(dir.File(QStringLiteral("folder")));
    ASSERT_TRUE(Drop({MakeFile(QStringLiteral("j.jpe")), MakeFile(QStringLiteral("k.jiff"))}));
    AddImages({MakeFile(QStringLiteral("l.jfif"))});
    ASSERT_EQ(list.GetItemCount(), 12);
    EXPECT_TRUE(TakeMessages().isEmpty());

    const CSystemImageList* pIcons = list.GetImageList();
    ASSERT_NE(pIcons, nullptr);
    for (int r = 0; r < list.GetItemCount(); ++r) {
        SCOPED_TRACE(list.GetItemText(r, 0).toStdString());
        EXPECT_TRUE(
            pIcons->GetIconNames(list.GetItemImage(r)).contains(QStringLiteral("image-x-generic")));
        EXPECT_FALSE(list.item(r, 0)->data(Qt::DecorationRole).value<QIcon>().isNull());
    }
}

TEST_F(ListOperations, RowsDrawIconsOnlyWithAnIconList) {
    Fill(2);
    ASSERT_EQ(list.GetImageList(), AppSysImageList());
    ASSERT_NE(AppSysImageList(), nullptr);
    const QVariant icon = list.item(0, 0)->data(Qt::DecorationRole);
    ASSERT_TRUE(icon.canConvert<QIcon>());
    EXPECT_FALSE(icon.value<QIcon>().isNull());
    EXPECT_FALSE(list.item(0, 1)->data(Qt::DecorationRole).isValid());
    EXPECT_TRUE(SystemListIcon(*AppSysImageList(), -1).isNull());

    // Without an icon list the rows show none and everything works.
    list.SetImageList(nullptr);
    EXPECT_FALSE(list.item(0, 0)->data(Qt::DecorationRole).isValid());
    ClickRow(1);
    ClickButton("m_btnUp");
    AddImages({MakeFile(QStringLiteral("z.ico"))});
    EXPECT_EQ(Names(), Split("b.png,a.jpg,z.ico"));
    list.grab(); // paints without icons
}

// --- Tooltips -----------------------------------------------------------------

TEST_F(ListOperations, ACellThatCutsItsTextShowsItWholeAsItsTooltip) {
    // A path far wider than its column, and a name that the column would
    // hold but the room beside the row's icon does not.
    const QString folder = QStringLiteral("a-folder-with-a-long-name/").repeated(4);
    const int nColumn = list.columnWidth(0);
    QString name = QStringLiteral("x");
    while (list.fontMetrics().horizontalAdvance(name + QStringLiteral(".png")) < nColumn - 12)
        name += QLatin1Char('i');
    name += QStringLiteral(".png");
    const int nNameWidth = list.fontMetrics().horizontalAdvance(name);
    ASSERT_GT(nNameWidth, nColumn - list.iconSize().width());
    AddImages({MakeFile(QStringLiteral("short.png")), MakeFile(folder + name)});
    ASSERT_EQ(Names(), (QStringList{"short.png", name}));
    const QString path = list.GetItemText(1, 1);
    ASSERT_TRUE(path.startsWith(dir.Path()));
    ASSERT_GT(list.fontMetrics().horizontalAdvance(path), list.columnWidth(1));

    // What the hover's tooltip request of a cell brings up.
    const auto tooltipOf = [&](int nRow, int nCol) {
        QToolTip::hideText();
        UserInput::WaitUntil([] { return !QToolTip::isVisible(); });
        const QPoint at = list.visualRect(list.model()->index(nRow, nCol)).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list.viewport(), &help);
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const struct {
        int nRow, nCol;
        QString tooltip;
    } cells[] = {
        {1, 0, name},
        {1, 1, path},
        {1, 2, QString()},
        {0, 0, QString()},
    };
    for (const auto& cell : cells)
        EXPECT_EQ(tooltipOf(cell.nRow, cell.nCol), cell.tooltip) << cell.nRow << "," << cell.nCol;

    // The user rests the mouse on the path: the tooltip comes up by itself.
    QToolTip::hideText();
    UserInput::MoveMouse(list.viewport(), list.visualRect(list.model()->index(0, 2)).center());
    UserInput::MoveMouse(list.viewport(), list.visualRect(list.model()->index(1, 1)).center());
    EXPECT_TRUE(
        UserInput::WaitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == path; }));
    QToolTip::hideText();
}
