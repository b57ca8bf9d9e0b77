#pragma once

#include "convert/ConversionRun.h"
#include "convert/FolderLinkButton.h"
#include "convert/InterfaceCalls.h"
#include "convert/ResultListCtrl.h"
#include "convert/RunRows.h"
#include "wizard/WizardPage.h"

#include <QLabel>

#include <functional>
#include <mutex>

// The body of a conversion run's worker thread; pParam is the conversion
// page. Returns 1.
unsigned ConversionThreadProc(void* pParam);

// The third and last page of the wizard: every activation is one
// conversion run into a new run folder, on a worker thread, with a result
// row per image. While the run is under way Next reads "&Stop" and Back is
// hidden; at the end Next reads "&Finish", Back shows again and, when an
// image was converted, the run folder shows as a link that opens it.
//
// The page is the run: its run state, the writers and the placement are
// those of CConversionRun. The interface thread never waits for the worker:
// Stop and the exit questions only set flags, and whatever has to wait for
// the worker's end (an exit, closing the wizard, the next run) happens when
// the page sees the worker thread finish.
class CDlgOutputPage : public CWizardPage, public CConversionRun, public IRunWindow {
    Q_OBJECT

public:
    explicit CDlgOutputPage(QWidget* pParent = nullptr);
    ~CDlgOutputPage() override;

    bool OnSetActive() override;
    // Stop during a run, Finish after it; always keeps the wizard on the page.
    int OnWizardNext() override;
    bool OnQueryCancel() override;
    // Empties the result list; the wizard goes back (0).
    int OnWizardBack();

    // IRunWindow: called by the worker, carried out on the interface thread
    // while the worker waits.
    void Repaint() override;
    void ShowBackButton() override;
    void SetFinishText() override;
    void ShowFolderLink(const QString& strFolder) override;

    // The wizard keeps Next enabled on this last page: it acts as Stop and
    // Finish, and never leaves the page.
    int nextId() const override;
    // Back from this page.
    void cleanupPage() override;

    // How the program is ended with an exit code once no worker runs:
    // QCoreApplication::exit by default, so that the application's event
    // loop returns the code.
    void SetExitFunction(std::function<void(int)> fnExit) { m_fnExit = std::move(fnExit); }
    // True from the start of a worker until the page has seen it finish.
    bool IsWorkerRunning() const { return m_bWorkerRunning; }

    CResultListCtrl& GetResultList() { return m_listResult; }
    QLabel& GetLocationLabel() { return m_staticLocation; }
    CFolderLinkButton& GetFolderLink() { return m_linkFolder; }

protected:
    void OnInitDialog() override;
    void OnControlsPlaced() override;

private:
    // The running face of the page: title, link hidden, Back hidden, Stop.
    void ShowRunning();
    // Everything a run begins with, up to the start of its worker.
    void BeginRun(bool bStopRequested);
    void OnWorkerFinished();
    // Ends the program with exit code 1 now, or once the worker has ended.
    void RequestExit();
    // Marks the worker's end; its last act.
    void MarkWorkerEnded();
    friend unsigned ConversionThreadProc(void* pParam);

    QLabel m_staticLocation;
    CFolderLinkButton m_linkFolder;
    CResultListCtrl m_listResult;

    // Carries the worker's calls on the page to the interface thread.
    CInterfaceCalls m_calls;
    std::function<void(int)> m_fnExit;

    // Interface thread only.
    bool m_bWorkerRunning = false;
    bool m_bRunPending = false;   // activated while the last worker still ran
    bool m_bExitPending = false;  // Exit confirmed while a worker still ran
    bool m_bClosePending = false; // closing confirmed while a worker still ran

    // The worker marks its end under this mutex; the page takes it when it
    // sees the thread finish, so that it sees all the worker wrote.
    std::mutex m_endMutex;
    bool m_bWorkerEnded = false;
};
