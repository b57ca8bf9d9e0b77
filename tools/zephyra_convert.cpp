// zephyra-convert: sets up one conversion run headless, as the conversion
// page does, runs it on the given images into an existing folder used as the
// run folder, and prints the result list, one line per row with its four
// columns separated by tabs (file names as the file system gives them). In
// the one-PDF-for-all mode a run without result deletes its "Zephyra.pdf", as
// the conversion page does. Exit code 0 once the run has ended, whatever the
// rows say, and after --help; 2 on a wrong command line. SIGINT or SIGTERM
// asks the run to stop before its next image, as the Stop button does; a
// second one ends the program at once.
#include "ConvertCommand.h"

#include "convert/ConversionRun.h"
#include "convert/Interaction.h"
#include "convert/ResultList.h"
#include "convert/RunRows.h"
#include "pdf/RunFiles.h"
#include "wizard/ConversionSettings.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

CConversionRun* g_pRun = nullptr;

extern "C" void OnStopSignal(int sig) {
    if (g_pRun != nullptr)
        g_pRun->m_bStopRequested.store(true);
    std::signal(sig, SIG_DFL);
}

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = NativeName(text);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// Messages of the run go to the standard error; questions are answered No.
class ConsoleInteraction final : public IInteraction {
public:
    MsgAnswer ShowMessage(const QString& strText, MsgKind kind) override {
        Print(stderr, QStringLiteral("zephyra-convert: ") + strText + QLatin1Char('\n'));
        return kind == MsgKind::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
    QStringList GetOpenFileNames(const QString&, const QString&,
                                 const QList<FileFilter>&) override {
        return {};
    }
    QString BrowseForFolder(const QString&, const QString&) override { return {}; }
    bool OpenWithDesktop(const QString&) override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Taken from argv itself: a file name keeps its bytes, UTF-8 or not.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << NameFromNative(QByteArray(argv[i]));

    ConvertCommand cmd;
    const QString error = ParseConvertCommand(args, &cmd);
    if (!error.isEmpty()) {
        Print(stderr,
              QStringLiteral("zephyra-convert: ") + error + QLatin1Char('\n') + ConvertUsage());
        return 2;
    }
    if (cmd.bHelp) {
        Print(stdout, ConvertUsage());
        return 0;
    }

    ConsoleInteraction console;
    SetInteraction(&console);

    CMemoryResultList list;
    HeadlessRun headless(cmd, list);
    CConversionRun& run = headless.run;
    run.m_bAnyConverted.store(false);
    run.m_bStopRequested.store(false);
    run.SetBusy(true);

    g_pRun = &run;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    RunConversionRows(run);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_pRun = nullptr;
    run.SetBusy(false);
    if (!run.m_bAnyConverted.load())
        DeleteSingleFileWithoutResult(run);

    QString out;
    for (const CMemoryResultList::Row& row : list.Rows())
        out += row.text[0] + QLatin1Char('\t') + row.text[1] + QLatin1Char('\t') + row.text[2] +
               QLatin1Char('\t') + row.text[3] + QLatin1Char('\n');
    Print(stdout, out);
    std::fflush(stdout);
    SetInteraction(nullptr);
    return 0;
}
