/*
 * Drives the converter wizard's window through its tests: its fixed size, icons and window-manager
 * actions, the About button and its modal box, help opened relative to the folder current when the
 * window was shown, the keyboard filter on each of the three pages, and the program's run loop.
 * Each case builds a fresh sheet through the fixture, waits for it to settle, then acts by clicks
 * and keys. It then compares what the scripted interaction recorded as opened targets and message
 * texts. Answers are queued before the action that asks, and the records are cleared after
 * showing, so only the action's own effects are compared.
 */
#include "test_sheet_fixture.h"

#include "app/ConverterApp.h"
#include "wizard/AboutDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <QWindow>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appended to the start folder with one separator to form the path help opens.
const QString kHelpFile = QStringLiteral("Zephyra.chm");

// Records the keys that reach the objects it watches.
class KeyRecorder : public QObject {
public:
    // Keys in arrival order from every object this recorder filters, duplicates kept.
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(pEvent)->key();
        // Returning false lets the event go on, so recording never changes what the watched object
        // does.
        return false;
    }
};

// What leaving a page did: the questions asked and whether the wizard stayed.
struct Leaving {
    QStringList questions;
    bool bOpen;
    // Defaulted comparison lets EXPECT_EQ compare two leavings member by member; the order of the
    // questions counts.
    bool operator==(const Leaving&) const = default;
};

// GoogleTest finds this by argument lookup in the same namespace and uses it to print a Leaving in
// failure messages: a leaving that stayed open after two questions prints as "open after " and the
// two texts joined by '|'.
void PrintTo(const Leaving& leaving, std::ostream* pOut) {
    *pOut << (leaving.bOpen ? "open" : "closed") << " after "
          << leaving.questions.join(QLatin1Char('|')).toStdString();
}

// Indexed by page id 0 to 2, so the order must match the order of the wizard's pages.
const char* const kPageNames[] = {"image list page", "output settings page", "conversion page"};

} // namespace

// --- The window --------------------------------------------------------------

TEST_F(SheetTest, WindowHasTheProgramsIconAndAMinimizeBox) {
    auto pSheet = MakeSheet();
    ASSERT_TRUE(ShowSettled(*pSheet));
    EXPECT_EQ(pSheet->windowTitle(), QStringLiteral("Zephyra"));
    const QList<QSize> sizes = pSheet->windowIcon().availableSizes();
    // Each of the four square sizes must be present; other sizes may be present too.
    for (const int n : {16, 24, 32, 48})
        EXPECT_TRUE(sizes.contains(QSize(n, n))) << n;
    EXPECT_TRUE(pSheet->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(pSheet->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(pSheet->windowFlags() & Qt::WindowMaximizeButtonHint);
}

namespace {

// Runs an X tool to its end and returns what it printed.
QString RunXTool(const QString& program, const QStringList& args) {
    QProcess process;
    // Merged channels put a tool's error text into the same output, so it appears in the assertion
    // message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // A tool still running after 60 seconds is killed and reaped, and whatever it printed up to
    // then is returned.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAll());
}

// Asks for one property of the window by its native id; callers search the printed text rather
// than parse it.
QString WindowProperty(const QWidget& window, const char* name) {
    return RunXTool(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(name)});
}

} // namespace

TEST_F(SheetTest, TheWindowHasOneSizeAndCannotBeMaximized) {
    auto pSheet = MakeSheet();
    ASSERT_TRUE(ShowSettled(*pSheet));
    const QSize size = pSheet->size();
    EXPECT_EQ(pSheet->minimumSize(), size);
    EXPECT_EQ(pSheet->maximumSize(), size);
    // Minimum and maximum both equal the shown size, so a programmatic resize 120 by 80 larger
    // must leave the size unchanged.
    pSheet->resize(size + QSize(120, 80));
    QCoreApplication::processEvents();
    EXPECT_EQ(pSheet->size(), size);
    // A 40 by 40 button 10 pixels from the left edge, its bottom 2 pixels above the window's
    // (height - 42 + 40).
    EXPECT_EQ(pSheet->GetAboutButton().geometry(), QRect(10, size.height() - 42, 40, 40));

    // The window-manager properties and the X tools exist only on the X11 platform; elsewhere the
    // checks end here.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The window manager's view: it allows minimize and close, and neither
    // resize nor maximize.
    QString allowed;
    // The window manager publishes the allowed actions some time after mapping, so the property is
    // read again until the close action shows up.
    ASSERT_TRUE(UserInput::WaitUntil([&] {
        allowed = WindowProperty(*pSheet, "_NET_WM_ALLOWED_ACTIONS");
        return allowed.contains(QLatin1String("_NET_WM_ACTION_CLOSE"));
    })) << allowed.toStdString();
    EXPECT_TRUE(allowed.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE")))
        << allowed.toStdString();
    for (const char* action :
         {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_FALSE(allowed.contains(QLatin1String(action))) << action;

    // A double click on the title bar, which maximizes a window that allows
    // it, then minimize: once the window manager has minimized the window it
    // has dealt with the double click too.
    const QString extents = WindowProperty(*pSheet, "_NET_FRAME_EXTENTS");
    // The frame extents are given as left, right, top, bottom, so the third part is the height of
    // the title bar.
    const QStringList parts = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 4) << extents.toStdString();
    const int nTitle = parts[2].trimmed().toInt();
    ASSERT_GT(nTitle, 0);
    const qreal dpr = pSheet->devicePixelRatioF();
    // mapToGlobal gives logical pixels while the X tools work in device pixels: with a ratio of 2,
    // a window top at y 100 becomes 200, and a title bar of 30 puts the clicks at y 185.
    const QPoint top = pSheet->mapToGlobal(QPoint(pSheet->width() / 2, 0)) * dpr;
    // The pointer position is saved before the clicks move it, to be restored at the end.
    const QString pointer = RunXTool(
        QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    // Two clicks of button 1, 80 ms apart, at the middle of the title bar form one double click.
    RunXTool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QString::number(top.x()),
              QString::number(top.y() - nTitle / 2), QStringLiteral("click"),
              QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
              QStringLiteral("80"), QStringLiteral("1")});
    const QString id = QString::number(pSheet->winId());
    // The sync option waits until the window is minimized, so the state read next reflects the
    // double click too.
    RunXTool(QStringLiteral("xdotool"),
             {QStringLiteral("windowminimize"), QStringLiteral("--sync"), id});
    const QString state = WindowProperty(*pSheet, "_NET_WM_STATE");
    EXPECT_TRUE(state.contains(QLatin1String("_NET_WM_STATE_HIDDEN"))) << state.toStdString();
    EXPECT_FALSE(state.contains(QLatin1String("MAXIMIZED"))) << state.toStdString();
    RunXTool(QStringLiteral("xdotool"),
             {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    // The size is checked only once the window is active again, after both requests have been
    // handled.
    EXPECT_TRUE(UserInput::WaitUntil([&] { return pSheet->isActiveWindow(); }));
    EXPECT_EQ(pSheet->size(), size);
    EXPECT_FALSE(pSheet->windowState() & Qt::WindowMaximized);
    // The pointer goes back where it was, over no window of a later test.
    static const QRegularExpression kXY(QStringLiteral("X=(\\d+)\\s+Y=(\\d+)"));
    // When the saved output does not match, the pointer is left where the clicks put it.
    if (const QRegularExpressionMatch m = kXY.match(pointer); m.hasMatch())
        RunXTool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), m.captured(1), m.captured(2)});
}

TEST_F(SheetTest, AboutButtonSitsInTheLowerLeftCorner) {
    auto pSheet = MakeSheet();
    ASSERT_TRUE(ShowSettled(*pSheet));
    QPushButton& about = pSheet->GetAboutButton();
    // An icon-only button: no text, the name is carried by the tooltip.
    EXPECT_TRUE(about.text().isEmpty());
    EXPECT_EQ(about.toolTip(), QStringLiteral("About"));
    EXPECT_FALSE(about.icon().pixmap(32, 32).isNull());
    EXPECT_EQ(about.geometry(), QRect(10, pSheet->height() - 42, 40, 40));
    // Nothing of the wizard lies over it.
    EXPECT_EQ(pSheet->childAt(about.geometry().center()), &about);
}

TEST_F(SheetTest, AboutButtonOpensTheAboutBoxModallyOverTheWizard) {
    auto pSheet = MakeSheet();
    ASSERT_TRUE(ShowSettled(*pSheet));
    // Cleared after showing, so only what the About click causes is checked.
    ui.Clear();
    // The box runs its own loop: look at it and close it from inside.
    const struct {
        const char* how;
        std::function<void(CAboutDlg&)> close;
    } ways[] = {
        {"OK", [](CAboutDlg& dlg) { UserInput::Click(dlg.findChild<QPushButton*>("IDOK")); }},
        // The wizard's keyboard filter is the wizard's alone.
        {"Esc", [](CAboutDlg&) { UserInput::Key(Qt::Key_Escape); }},
    };
    // The click does not return until the box closes, because the box runs its own loop; a
    // zero-interval timer fires inside that loop, finds the box, and stops itself so it acts only
    // once.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        bool bSeen = false;
        bool bClosed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* pBox = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            if (!pBox)
                return;
            poll.stop();
            // Counted as seen only when the box is modal and its parent is the wizard.
            bSeen = pBox->isModal() && pBox->parentWidget() == pSheet.get();
            if (UserInput::ShowActive(pBox))
                way.close(*pBox);
            // A box that stays open fails the test, without hanging it.
            bClosed = UserInput::WaitUntil([&] { return !pBox->isVisible(); });
            // Rejecting a box that stayed open ends its loop, so the click returns and the failure
            // is reported.
            if (!bClosed)
                pBox->reject();
        });
        // Started before the click, since no code after the click runs while the box is open.
        poll.start(0);
        UserInput::Click(&pSheet->GetAboutButton());
        EXPECT_TRUE(bSeen);
        EXPECT_TRUE(bClosed);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(pSheet->isVisible());
    }
    // Opening and closing the About box opens nothing and shows no message.
    EXPECT_TRUE(ui.Opened().isEmpty());
    EXPECT_TRUE(ui.Messages().empty());
}

// --- Help --------------------------------------------------------------------

TEST_F(SheetTest, HelpOpensTheFileInTheFolderCurrentWhenTheWindowWasCreated) {
    // Three separate folders: current at construction, at showing, and afterwards; only the one
    // current at showing may be used.
    TempFolder built, created, later;
    CurrentFolderScope scope(built.Path());
    auto pSheet = MakeSheet();
    // Empty before showing, so the start folder is taken when the window is shown, not when it is
    // built.
    EXPECT_TRUE(pSheet->GetStartDir().isEmpty());

    QDir::setCurrent(created.Path());
    const QString strCreated = QDir::currentPath();
    ASSERT_TRUE(ShowSettled(*pSheet));
    EXPECT_EQ(pSheet->GetStartDir(), strCreated);
    // A folder change after showing must not move the help file.
    QDir::setCurrent(later.Path());

    // The file need not exist: what the desktop makes of it is its own
    // business, and the program shows nothing.
    ui.SetOpenResult(false);
    const QString strHelp = strCreated + QLatin1Char('/') + kHelpFile;
    const struct {
        const char* how;
        std::function<void()> ask;
    } ways[] = {
        {"Help button", [&] { UserInput::Click(pSheet->button(QWizard::HelpButton)); }},
        {"F1", [] { UserInput::Key(Qt::Key_F1); }},
        {"Alt+H", [] { UserInput::Key(Qt::Key_H, Qt::AltModifier); }},
        {"Help button again", [&] { UserInput::Click(pSheet->button(QWizard::HelpButton)); }},
    };
    QStringList opened;
    // Each way appends one more copy: after F1 the list holds two, after all four ways it holds
    // four.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.ask();
        opened << strHelp;
        EXPECT_EQ(ui.Opened(), opened);
        // The separator is added once, and kept.
        EXPECT_EQ(pSheet->GetStartDir(), strCreated + QLatin1Char('/'));
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SheetTest, StartFolderThatCannotBeReadIsEmpty) {
    // Deep enough that the path exceeds the system's limit on paths.
    const QByteArray level(250, 'd');
    // Enough 250-byte levels to pass PATH_MAX: with PATH_MAX 4096 that is 4096 / 250 + 2 = 18
    // levels, about 4518 bytes with separators, before the fixture's own folder is counted.
    const int nLevels = PATH_MAX / level.size() + 2;
    const struct {
        const char* folder;
        std::function<void()> enter;
        std::function<void()> leave;
        QString strStartDir;
    } cases[] = {
        {"removed",
         [&] {
             // Created, entered and removed, so the current folder no longer exists.
             const QByteArray gone = QFile::encodeName(m_dir.File(QStringLiteral("gone")));
             ASSERT_EQ(::mkdir(gone.constData(), 0700), 0);
             ASSERT_EQ(::chdir(gone.constData()), 0);
             ASSERT_EQ(::rmdir(gone.constData()), 0);
         },
         [] {}, QString()},
        {"longer than the system's limit",
         [&] {
             // Relative names keep each call's own path short even though the full path exceeds
             // the limit.
             ASSERT_EQ(::chdir(QFile::encodeName(m_dir.Path()).constData()), 0);
             for (int i = 0; i < nLevels; ++i) {
                 ASSERT_EQ(::mkdir(level.constData(), 0700), 0);
                 ASSERT_EQ(::chdir(level.constData()), 0);
             }
         },
         [&] {
             // Climbs and removes each level in the reverse of the order they were made.
             for (int i = 0; i < nLevels; ++i) {
                 ASSERT_EQ(::chdir(".."), 0);
                 ASSERT_EQ(::rmdir(level.constData()), 0);
             }
         },
         QString()},
        // The root already ends with the separator.
        {"root", [] { ASSERT_EQ(::chdir("/"), 0); }, [] {}, QStringLiteral("/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        CurrentFolderScope scope(QDir::currentPath());
        c.enter();
        auto pSheet = MakeSheet();
        ASSERT_TRUE(ShowSettled(*pSheet));
        EXPECT_EQ(pSheet->GetStartDir(), c.strStartDir);
        ui.Clear();
        UserInput::Click(pSheet->button(QWizard::HelpButton));
        // Help falls back to the root: an empty start folder plus the separator gives "/", and the
        // root itself already ends with one, so the path is never "//".
        EXPECT_EQ(ui.Opened(), QStringList{QStringLiteral("/") + kHelpFile});
        EXPECT_EQ(pSheet->GetStartDir(), QStringLiteral("/"));
        c.leave();
    }
}

// --- The keyboard filter, on each page ------------------------------------------

TEST_F(SheetTest, KeysThatDoNothingAreEatenAndTabStillMovesTheFocus) {
    // Each entry pairs a trace label with a key and its modifiers.
    const struct {
        const char* key;
        Qt::Key key_;
        Qt::KeyboardModifiers modifiers;
    } eaten[] = {
        {"Esc", Qt::Key_Escape, {}},
        {"Shift+Esc", Qt::Key_Escape, Qt::ShiftModifier},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+Page Up", Qt::Key_PageUp, Qt::ControlModifier},
        {"Ctrl+Page Down", Qt::Key_PageDown, Qt::ControlModifier},
    };
    for (int nPage = 0; nPage < 3; ++nPage) {
        SCOPED_TRACE(kPageNames[nPage]);
        auto pSheet = MakeSheet(nPage);
        ASSERT_TRUE(ShowSettled(*pSheet));
        ui.Clear();
        QWidget* pFocus = UserInput::FocusWidget();
        ASSERT_NE(pFocus, nullptr);
        // Watching both the focus widget and the sheet: a key the wizard's filter eats reaches
        // neither.
        KeyRecorder recorder;
        pFocus->installEventFilter(&recorder);
        pSheet->installEventFilter(&recorder);
        for (const auto& k : eaten) {
            SCOPED_TRACE(k.key);
            UserInput::Key(k.key_, k.modifiers);
            // The modifier keys themselves pass.
            EXPECT_FALSE(recorder.keys.contains(k.key_));
            EXPECT_TRUE(pSheet->isVisible());
            // Ctrl+Page Up and Down must not change the page, and Ctrl+Tab must not move the
            // focus.
            EXPECT_EQ(pSheet->currentId(), nPage);
            EXPECT_EQ(UserInput::FocusWidget(), pFocus);
        }
        EXPECT_TRUE(ui.Messages().empty());
        EXPECT_TRUE(ui.Opened().isEmpty());

        // A plain Tab is not eaten and still moves the focus, without leaving the page.
        UserInput::Key(Qt::Key_Tab);
        EXPECT_NE(UserInput::FocusWidget(), pFocus);
        EXPECT_EQ(pSheet->currentId(), nPage);
        pFocus->removeEventFilter(&recorder);
    }
}

TEST_F(SheetTest, AltHOpensTheHelpOnEveryPage) {
    for (int nPage = 0; nPage < 3; ++nPage) {
        SCOPED_TRACE(kPageNames[nPage]);
        auto pSheet = MakeSheet(nPage);
        ASSERT_TRUE(ShowSettled(*pSheet));
        ui.Clear();
        // Built from the folder current when the sheet was shown, which this test does not change.
        const QString strHelp = QDir::currentPath() + QLatin1Char('/') + kHelpFile;
        UserInput::Key(Qt::Key_H, Qt::AltModifier);
        // Shift held as well still counts as Alt+H, so the two presses open the file twice.
        UserInput::Key(Qt::Key_H, Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(ui.Opened(), (QStringList{strHelp, strHelp}));
        EXPECT_TRUE(ui.Messages().empty());
        EXPECT_EQ(pSheet->currentId(), nPage);
    }
}

TEST_F(SheetTest, AltCAsksWhatCancelAsksOnEveryPage) {
    // Each way of leaving on a fresh wizard on the page, answering the
    // closing question (if the page asks one) with the given answer.
    const auto leave = [&](int nPage, const std::function<void(CConverterSheet&)>& how,
                           MsgAnswer answer) {
        // A fresh sheet per leaving, so one that closed cannot affect the next.
        auto pSheet = MakeSheet(nPage);
        EXPECT_TRUE(ShowSettled(*pSheet));
        ui.Clear();
        ui.QueueAnswer(answer);
        how(*pSheet);
        // Visibility is read right after the action; only message texts beginning with 'Q' count
        // as questions.
        Leaving leaving{{}, pSheet->isVisible()};
        for (const QString& text : MessageTexts(ui))
            if (text.startsWith(QLatin1Char('Q')))
                leaving.questions << text;
        return leaving;
    };
    const auto cancel = [](CConverterSheet& sheet) {
        UserInput::Click(sheet.button(QWizard::CancelButton));
    };
    const struct {
        const char* key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Alt+c", Qt::AltModifier},
        {"Alt+C", Qt::AltModifier | Qt::ShiftModifier},
    };
    for (int nPage = 0; nPage < 3; ++nPage) {
        SCOPED_TRACE(kPageNames[nPage]);
        // Cancel answered with No is the reference; only on the first page is it pinned to one
        // exit question with the wizard kept open.
        const Leaving byCancel = leave(nPage, cancel, MsgAnswer::No);
        if (nPage == 0) {
            EXPECT_EQ(byCancel, (Leaving{{kExitQuestion}, true}));
        }
        for (const auto& k : keys) {
            SCOPED_TRACE(k.key);
            const auto press = [&](CConverterSheet&) { UserInput::Key(Qt::Key_C, k.modifiers); };
            // With No, Alt+C must leave the same questions and the same open state as Cancel.
            EXPECT_EQ(leave(nPage, press, MsgAnswer::No), byCancel);
            // With Yes the wizard must close after asking the same questions.
            const Leaving yes = leave(nPage, press, MsgAnswer::Yes);
            EXPECT_FALSE(yes.bOpen);
            EXPECT_EQ(yes.questions, byCancel.questions);
        }
    }
}

// --- The program -----------------------------------------------------------------

TEST_F(SheetTest, ProgramRunsTheWizardAsItsOneWindowAndEndsWithTheLoopsCode) {
    const struct {
        const char* how;
        std::function<void(CConverterSheet&)> end;
        int nExitCode;
        QStringList messages;
    } cases[] = {
        {"Cancel and Yes",
         [](CConverterSheet& sheet) { UserInput::Click(sheet.button(QWizard::CancelButton)); },
         0,
         {kExitQuestion}},
        // The window system's close request, as the close box sends it.
        {"close box and Yes",
         [](CConverterSheet& sheet) { sheet.windowHandle()->close(); },
         0,
         {kExitQuestion}},
        // What the conversion page's Finish does after its own question.
        {"the program's exit with 1", [](CConverterSheet&) { QCoreApplication::exit(1); }, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ui.Clear();
        // Queued for the exit question; the case that ends with exit(1) asks none, so the answer
        // goes unused.
        ui.QueueAnswer(MsgAnswer::Yes);
        // A fresh random key per case lets each run take its instance marker anew.
        CConverterApp theApp(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
        ASSERT_EQ(theApp.GetMarker().GetOutcome(), CInstanceMarker::Outcome::Taken);
        bool bOneModalWizard = false;
        // Runs once the loop inside InitInstance has started: exactly one visible top-level
        // window, a modal wizard, must exist before the ending is applied.
        QTimer::singleShot(0, [&] {
            QList<QWidget*> windows;
            for (QWidget* pWidget : QApplication::topLevelWidgets())
                if (pWidget->isVisible())
                    windows << pWidget;
            auto* pSheet =
                windows.size() == 1 ? qobject_cast<CConverterSheet*>(windows[0]) : nullptr;
            bOneModalWizard = pSheet && pSheet->isModal();
            if (bOneModalWizard && UserInput::ShowActive(pSheet))
                c.end(*pSheet);
        });
        // Only a guard against a wizard that would not close.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(60000);
        // InitInstance returns the loop's code: 0 after a Yes to the exit question, 1 after
        // exit(1).
        EXPECT_EQ(theApp.InitInstance(), c.nExitCode);
        EXPECT_TRUE(bOneModalWizard);
        EXPECT_EQ(MessageTexts(ui), c.messages);
    }
}
