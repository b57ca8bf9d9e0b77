// A copy of the program for the single-instance tests: the application with
// the marker name given on the command line and scripted dialogs. It prints
// "shown" once its wizard is up and active, clicks Cancel (and Yes) when its
// standard input closes, and at the end prints each message it showed as
// "message <I|P|Q> <text>". Its exit code is the program's.
//
//   test_sheet_child MARKER-NAME [deny-bind | deny-socket]
//
// deny-bind and deny-socket make the system refuse the marker (bind() or
// socket() fail) before it is taken.

#include "app/ConverterApp.h"
#include "support/ScriptedInteraction.h"
#include "support/UserInput.h"
#include "wizard/ConverterSheet.h"

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kAuditArch = 0;
#endif

// From now on the system call nr fails with error nError in this process.
bool Deny(long nr, int nError) {
    if (kAuditArch == 0)
        return false;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1),
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<unsigned>(nError) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void Print(const QString& strLine) {
    std::fputs((strLine + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

CConverterSheet* Wizard() {
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (auto* pSheet = qobject_cast<CConverterSheet*>(pWidget); pSheet && pSheet->isVisible())
            return pSheet;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    if (argc > 2) {
        const bool bDenied = std::strcmp(argv[2], "deny-bind") == 0 ? Deny(SYS_bind, EACCES)
                             : std::strcmp(argv[2], "deny-socket") == 0
                                 ? Deny(SYS_socket, EAFNOSUPPORT)
                                 : false;
        if (!bDenied) {
            std::fprintf(stderr, "cannot deny %s: %s\n", argv[2], std::strerror(errno));
            return 3;
        }
    }
    // The marker first, as the program takes it.
    CConverterApp theApp{QByteArray(argv[1])};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ScriptedInteraction ui;
    ui.QueueAnswer(MsgAnswer::Yes);

    // Reports the wizard once it is up; the wizard is shown inside
    // InitInstance, so look for it from the program's loop.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (CConverterSheet* pSheet = Wizard()) {
            watch.stop();
            if (UserInput::ShowActive(pSheet))
                Print(QStringLiteral("shown"));
        }
    });
    watch.start(0);

    // The parent closes standard input to have the wizard closed as a user
    // closes it.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0)
            return;
        input.setEnabled(false);
        if (CConverterSheet* pSheet = Wizard())
            UserInput::Click(pSheet->button(QWizard::CancelButton));
    });

    const int nExitCode = theApp.InitInstance();
    for (const ScriptedInteraction::Message& m : ui.Messages()) {
        const char* kind = m.kind == MsgKind::Information ? "I "
                           : m.kind == MsgKind::Plain     ? "P "
                                                          : "Q ";
        Print(QStringLiteral("message ") + QLatin1String(kind) + m.text);
    }
    return nExitCode;
}
