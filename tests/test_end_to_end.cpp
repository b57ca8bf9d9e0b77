// The whole program in a real X display, driven from outside as a user drives
// it. tests/support/run-in-x.sh gives this test an X server with a window
// manager; keys and clicks enter through the server (xdotool) and go to the
// window that has the focus; windows are found by their titles and by the
// process that owns them; and the outcome is read back as a user reads it:
// the text of each message box copied out of the box, the PDF files opened
// by real readers (qpdf, pdfinfo).

#include "ImageSamples.h"
#include "app/InstanceMarker.h"
#include "support/TestFiles.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

// Every wait below is for a condition; the bound is only a guard against a
// run that would hang, generous for a sanitizer build on a busy machine.
constexpr int kGuardMs = 120000;

// What the user reads in the message boxes, blanks included.
const QString kProcessCompleted = QStringLiteral(" Process completed                     ");
const QString kAnotherInstance = QStringLiteral("Another Instance of \"Zephyra\" is running");
const QString kExitQuestion =
    QStringLiteral("             Are you sure you want to Exit ?             ");

// Checks the condition a few times a second (each check may start helper
// programs) and serves events meanwhile; false if it still does not hold
// after the guard.
bool Await(const std::function<bool()>& condition) {
    QDeadlineTimer guard(kGuardMs);
    while (!condition()) {
        if (guard.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

struct Ran {
    int nCode = -1; // -1: could not start, crashed or hung
    QString strOut;
};

// Runs a helper program to its end.
Ran RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(kGuardMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {-1, QString::fromUtf8(process.readAll())};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// --- Windows, as the X server and the window manager see them -------------

using Window = qulonglong;

QString Id(Window w) {
    return QString::number(w);
}

QString Xdo(const QStringList& args) {
    return RunTool(QStringLiteral("xdotool"), args).strOut.trimmed();
}

// The window with the keyboard focus, or 0.
Window ActiveWindow() {
    return Xdo({QStringLiteral("getactivewindow")}).toULongLong();
}

QString WindowName(Window w) {
    return Xdo({QStringLiteral("getwindowname"), Id(w)});
}

// The windows of the process that are on the screen.
QList<Window> VisibleWindows(qint64 pid) {
    QList<Window> windows;
    const QString out = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(pid)});
    for (const QString& id : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        windows << id.toULongLong();
    return windows;
}

// The managed windows from bottom to top, as the window manager stacks them.
QList<Window> StackingOrder() {
    QList<Window> windows;
    const QString out =
        RunTool(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})
            .strOut;
    static const QRegularExpression kHex(QStringLiteral("0x([0-9a-fA-F]+)"));
    for (const QRegularExpressionMatch& m : kHex.globalMatch(out))
        windows << m.captured(1).toULongLong(nullptr, 16);
    return windows;
}

// Waits until a window of the process with this title has the keyboard focus
// and is none of the windows given; returns it, or 0.
Window WaitForFocus(qint64 pid, const QString& strTitle, const QList<Window>& others = {}) {
    Window found = 0;
    Await([&] {
        const Window w = ActiveWindow();
        if (w && !others.contains(w) && VisibleWindows(pid).contains(w) &&
            WindowName(w) == strTitle)
            found = w;
        return found != 0;
    });
    return found;
}

// True when the window manager stacks the one window above the other.
bool Above(Window upper, Window lower) {
    const QList<Window> order = StackingOrder();
    return order.contains(lower) && order.indexOf(upper) > order.indexOf(lower);
}

bool IsInk(const QColor& c) {
    return c.red() < 64 && c.green() < 64 && c.blue() < 64;
}

// Copies the text of a message box as a user can: a click into the text,
// Ctrl+A, Ctrl+C. The click goes to the rightmost dark ink in the upper half
// of the box: the end of the message's line, right of any icon and above
// the buttons.
QString CopyMessageText(Window box) {
    QPoint at(-1, -1);
    Await([&] { // a box may have the focus a moment before it is painted
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(box).toImage();
        for (int y = 0; y < shot.height() / 2; ++y)
            for (int x = shot.width() - 1; x > at.x(); --x)
                if (IsInk(shot.pixelColor(x, y)))
                    at = QPoint(x, y);
        return at.x() >= 0;
    });
    if (at.x() < 0)
        return QStringLiteral("(no text to be seen in the box)");

    const QString strNothing = QStringLiteral("(nothing copied)");
    QGuiApplication::clipboard()->setText(strNothing);
    Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), Id(box), QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    Xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    QString strText = strNothing;
    Await([&] {
        strText = QGuiApplication::clipboard()->text();
        return !strText.isEmpty() && strText != strNothing;
    });
    return strText;
}

void Key(const QString& keys) {
    Xdo({QStringLiteral("key"), keys});
}

void Type(const QString& text) {
    Xdo({QStringLiteral("type"), text});
}

// Several names in one file name box, the way Qt's file dialog takes them.
QString Quoted(const QStringList& paths) {
    QStringList quoted;
    for (const QString& path : paths)
        quoted << QLatin1Char('"') + path + QLatin1Char('"');
    return quoted.join(QLatin1Char(' '));
}

// --- The program -----------------------------------------------------------

// One copy of the program, started as a user starts it, with a home of the
// test's own: nothing of the machine's user's settings leaks in, and nothing
// is written there (Qt's file dialog keeps its history in the home).
class Copy {
public:
    Copy(const QString& strHome, const QString& strWorkDir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), strHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), strHome + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), strHome + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), strHome + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), strHome + QStringLiteral("/runtime"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(strWorkDir);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(ZEPHYRA_PROGRAM), {});
        m_process.waitForStarted(kGuardMs);
    }
    ~Copy() {
        if (Running()) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    qint64 Pid() const { return m_process.processId(); }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for the end: the exit code, or -1 after a crash or the guard.
    int WaitEnd() {
        if (!Await([&] { return !Running(); }))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
};

// True when a process holds the program's single-instance marker here.
bool MarkerHeld() {
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    return table.readAll().contains("@" + CInstanceMarker::ProgramName());
}

// Keeps a picture of the screen as it is at the first failure, for a look
// at a run in CI.
class ScreenAtFirstFailure : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed() || m_bTaken)
            return;
        m_bTaken = true;
        const QString path =
            QDir::current().absoluteFilePath(QStringLiteral("end-to-end-failure.png"));
        if (QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG"))
            std::fprintf(stderr, "The screen at the first failure: %s\n", qPrintable(path));
    }
    bool m_bTaken = false;
};

} // namespace

TEST(EndToEnd, ConvertsInARealWindowRefusesASecondCopyAndFinishEndsWithOne) {
    ASSERT_FALSE(MarkerHeld())
        << "a copy of the program runs on this machine already; close it and run the test again";

    ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenAtFirstFailure);
    TempFolder work;
    const QString images = work.File(QStringLiteral("images"));
    const QString output = work.File(QStringLiteral("output"));
    const QString home = work.File(QStringLiteral("home"));
    for (const QString& dir : {images, output, home, home + QStringLiteral("/runtime")})
        ASSERT_TRUE(QDir().mkpath(dir));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Real JPEG and PNG files of different shapes, one name with a blank.
    const QStringList names{QStringLiteral("harbour.jpg"), QStringLiteral("meadow.png"),
                            QStringLiteral("old map.png"), QStringLiteral("night.jpeg")};
    const QByteArray files[] = {samples::Jpeg(samples::Quadrants(120, 80), 90),
                                samples::Encode(samples::Quadrants(64, 96), "png"),
                                samples::Encode(samples::Quadrants(200, 50), "png"),
                                samples::Jpeg(samples::Quadrants(33, 33), 75)};
    QStringList paths;
    for (qsizetype i = 0; i < names.size(); ++i) {
        paths << images + QLatin1Char('/') + names[i];
        QFile f(paths.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(files[i]), files[i].size());
    }

    Copy first(home, work.Path());
    const Window wizard = WaitForFocus(first.Pid(), QStringLiteral("Zephyra"));
    ASSERT_NE(wizard, 0u) << "the wizard did not come up with the keyboard focus";

    // Add Images opens Qt's file dialog; the images are typed into its file
    // name box.
    Key(QStringLiteral("alt+i"));
    ASSERT_NE(WaitForFocus(first.Pid(), QStringLiteral("Open"), {wizard}), 0u)
        << "Add Images showed no file dialog with the focus";
    Type(Quoted(paths));
    Key(QStringLiteral("Return"));
    ASSERT_TRUE(Await([&] { return ActiveWindow() == wizard; }))
        << "the focus did not come back to the wizard after the file dialog";

    // Browse for the output location: the folder is typed into the dialog.
    Key(QStringLiteral("alt+b"));
    ASSERT_NE(
        WaitForFocus(first.Pid(), QStringLiteral("Please select a destination folder"), {wizard}),
        0u)
        << "Browse showed no folder dialog with the focus";
    Type(Quoted({output}));
    Key(QStringLiteral("Return"));
    ASSERT_TRUE(Await([&] { return ActiveWindow() == wizard; }))
        << "the focus did not come back to the wizard after the folder dialog";

    // Enter: Next to the output settings; Enter again: Next to convert. (Enter
    // clicks the default button at once; Alt+N would press Next for a moment
    // first, and a second Alt+N within that moment is lost, as in every Qt
    // dialog.) The end message comes in front of the wizard, with the focus.
    Key(QStringLiteral("Return"));
    Key(QStringLiteral("Return"));
    const Window endBox = WaitForFocus(first.Pid(), QStringLiteral("Zephyra"), {wizard});
    ASSERT_NE(endBox, 0u) << "no message came up with the focus after Next, Next";
    EXPECT_TRUE(Above(endBox, wizard)) << "the end message is behind the wizard";
    EXPECT_EQ(CopyMessageText(endBox), kProcessCompleted);
    Key(QStringLiteral("Return"));
    ASSERT_TRUE(Await([&] { return ActiveWindow() == wizard; }))
        << "the end message did not close on Enter, or the focus did not come back";

    // The run folder, named after the time of the run, holds one PDF per
    // image and nothing else; real readers open each one.
    const QStringList runs = QDir(output).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(runs.size(), 1) << runs.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}(\\.\\d\\d){3}$"))
                    .match(runs[0])
                    .hasMatch())
        << runs[0].toStdString();
    const QDir run(output + QLatin1Char('/') + runs[0]);
    QStringList expected;
    for (const QString& name : names)
        expected << name.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".pdf");
    expected.sort();
    EXPECT_EQ(run.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (const QString& pdf : expected) {
        const QString path = run.filePath(pdf);
        const Ran check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_EQ(check.nCode, 0) << pdf.toStdString() << ":\n" << check.strOut.toStdString();
        const Ran info = RunTool(QStringLiteral("pdfinfo"), {path});
        EXPECT_EQ(info.nCode, 0) << pdf.toStdString() << ":\n" << info.strOut.toStdString();
        EXPECT_TRUE(info.strOut.contains(QRegularExpression(QStringLiteral("^Pages:\\s+1$"),
                                                            QRegularExpression::MultilineOption)))
            << pdf.toStdString() << ":\n"
            << info.strOut.toStdString();
    }

    // A second copy, started while the first lives, shows only its refusal
    // and ends when the user has read it.
    {
        Copy second(home, work.Path());
        const Window refusal = WaitForFocus(second.Pid(), QStringLiteral("Zephyra"));
        ASSERT_NE(refusal, 0u) << "the second copy showed nothing with the focus";
        EXPECT_EQ(VisibleWindows(second.Pid()), QList<Window>{refusal});
        EXPECT_EQ(CopyMessageText(refusal), kAnotherInstance);
        Key(QStringLiteral("Return"));
        EXPECT_EQ(second.WaitEnd(), 0);
    }
    ASSERT_TRUE(first.Running());

    // Finish asks before the program ends; Yes ends it with exit code 1.
    ASSERT_TRUE(Await([&] { return ActiveWindow() == wizard; }))
        << "the focus did not come back to the wizard after the second copy ended";
    Key(QStringLiteral("alt+f"));
    const Window question = WaitForFocus(first.Pid(), QStringLiteral("Zephyra"), {wizard});
    ASSERT_NE(question, 0u) << "Finish asked nothing";
    EXPECT_TRUE(Above(question, wizard)) << "the question is behind the wizard";
    EXPECT_EQ(CopyMessageText(question), kExitQuestion);
    Key(QStringLiteral("alt+y"));
    EXPECT_EQ(first.WaitEnd(), 1);

    // Nothing is kept for the next start: the file and folder dialogs left
    // no settings (last folder, history, view) in the home.
    QStringList kept;
    for (const QString& dir :
         {home + QStringLiteral("/.config"), home + QStringLiteral("/.local/share")}) {
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            kept << it.next();
    }
    EXPECT_EQ(kept, QStringList());
}
