#include "test_sheet_fixture.h"

#include "app/ConverterApp.h"
#include "app/InstanceMarker.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include <memory>

namespace {

const QString kAnotherInstance =
    QStringLiteral("message P Another Instance of \"Zephyra\" is running");

// One copy of the program (tests/test_sheet_child.cpp) in a process of its
// own.
class Copy {
public:
    Copy(const QByteArray& markerName, const QStringList& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(ZEPHYRA_SHEET_CHILD),
                        QStringList{QString::fromLatin1(markerName)} + extra);
    }
    ~Copy() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits until the copy shows its wizard; false when it ended instead.
    bool WaitShown() {
        UserInput::WaitUntil([&] { return Lines().contains(QStringLiteral("shown")) || Ended(); });
        return Lines().contains(QStringLiteral("shown"));
    }
    // Waits for the end; the exit code, or -1 after a crash or the guard.
    int WaitEnd() {
        if (!UserInput::WaitUntil([&] { return Ended(); }))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // Closes the wizard as a user does: Cancel, and Yes to the question.
    void CloseWizard() { m_process.closeWriteChannel(); }
    // Ends it as the system ends a process that will not end: SIGKILL.
    void Kill() {
        m_process.kill();
        m_process.waitForFinished();
    }

    QStringList Lines() {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    bool Ended() { return m_process.state() == QProcess::NotRunning; }

    QProcess m_process;
    QByteArray m_output;
};

QByteArray UniqueName() {
    return "zephyra-test-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

} // namespace

TEST(SingleInstance, SecondCopyIsRefusedWhileTheFirstRunsAndANewOneRunsAfterIt) {
    const QByteArray name = UniqueName();
    Copy first(name);
    ASSERT_TRUE(first.WaitShown());

    Copy second(name);
    EXPECT_EQ(second.WaitEnd(), 0);
    EXPECT_EQ(second.Lines(), QStringList{kAnotherInstance});

    // The first notices nothing, and Cancel and Yes end it with 0.
    first.CloseWizard();
    EXPECT_EQ(first.WaitEnd(), 0);
    EXPECT_EQ(first.Lines(),
              (QStringList{QStringLiteral("shown"), QStringLiteral("message ") + kExitQuestion}));

    Copy third(name);
    EXPECT_TRUE(third.WaitShown());
    third.CloseWizard();
    EXPECT_EQ(third.WaitEnd(), 0);
}

TEST(SingleInstance, NewCopyRunsAfterTheFirstWasKilled) {
    const QByteArray name = UniqueName();
    Copy first(name);
    ASSERT_TRUE(first.WaitShown());
    first.Kill();

    Copy second(name);
    EXPECT_TRUE(second.WaitShown());
    second.CloseWizard();
    EXPECT_EQ(second.WaitEnd(), 0);
}

TEST(SingleInstance, CopyWhoseMarkerTheSystemRefusesRuns) {
    const QByteArray name = UniqueName();
    Copy first(name);
    ASSERT_TRUE(first.WaitShown());
    // Even while another copy holds the marker: only "held elsewhere" stops
    // a copy.
    for (const char* how : {"deny-bind", "deny-socket"}) {
        SCOPED_TRACE(how);
        Copy refused(name, {QString::fromLatin1(how)});
        EXPECT_TRUE(refused.WaitShown());
        refused.CloseWizard();
        EXPECT_EQ(refused.WaitEnd(), 0);
    }
}

TEST(SingleInstance, MarkerOutcomes) {
    const QByteArray name = UniqueName();
    auto pFirst = std::make_unique<CInstanceMarker>(name);
    EXPECT_EQ(pFirst->GetOutcome(), CInstanceMarker::Outcome::Taken);
    EXPECT_EQ(CInstanceMarker(name).GetOutcome(), CInstanceMarker::Outcome::HeldElsewhere);
    pFirst.reset();
    EXPECT_EQ(CInstanceMarker(name).GetOutcome(), CInstanceMarker::Outcome::Taken);
    // A name no socket address holds cannot be taken, and stops nothing.
    EXPECT_EQ(CInstanceMarker(QByteArray(200, 'z')).GetOutcome(), CInstanceMarker::Outcome::Failed);
    EXPECT_EQ(CInstanceMarker(QByteArray()).GetOutcome(), CInstanceMarker::Outcome::Failed);
}
