#include "convert/DlgOutputPage.h"

#include "convert/Interaction.h"
#include "pdf/PdfText.h"
#include "pdf/RunFiles.h"
#include "wizard/BannerPicture.h"
#include "wizard/ConverterSheet.h"
#include "wizard/Pictures.h"
#include "wizard/ShellIcons.h"
#include "wizard/SystemIcons.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <ctime>

namespace {

const QString kTitle = QStringLiteral("Zephyra");
const QString kStopText = QStringLiteral("&Stop");
const QString kFinishText = QStringLiteral("&Finish");
const QString kStopQuestion =
    QStringLiteral("   Are you sure you want to stop the Conversion ?   ");
const QString kPleaseWait = QStringLiteral(
    "Please wait while the Process finishes or click on Stop button, then Close the Software");

// Control rectangles of the page's template, in dialog units. The page is
// narrower than the first page's template; the wizard gives every page the
// room of the largest, which the link and the list reach into.
struct TemplateRect {
    int x, y, cx, cy;
};
constexpr int kTemplateWidth = 468;
constexpr int kTemplateHeight = 259;
// The label stays on one line: where its text needs more than the template's
// width, it grows to the right and the link beside it gives up that room,
// keeping its gap to the label and its right edge.
constexpr TemplateRect kLocationRect{155, 225, 72, 8};
constexpr TemplateRect kLinkRect{233, 224, 270, 28};
constexpr TemplateRect kBannerRect{7, 0, 109, 193};
constexpr TemplateRect kListRect{154, 51, 351, 147};

constexpr int kColumnWidth = 200;

} // namespace

unsigned ConversionThreadProc(void* pParam) {
    auto* pPage = static_cast<CDlgOutputPage*>(pParam);
    const CShellIcons icons;
    const unsigned nResult = RunConversionWorker(*pPage, *pPage, [&icons](const QString& strName) {
        return icons.GetIconIndex(strName, true);
    });
    pPage->MarkWorkerEnded();
    return nResult;
}

CDlgOutputPage::CDlgOutputPage(QWidget* pParent) : CWizardPage(pParent) {
    setObjectName(QStringLiteral("CDlgOutputPage"));
    SetTemplateSize(kTemplateWidth, kTemplateHeight);
    m_pListResult = &m_listResult;
    m_fnExit = [](int nCode) { QCoreApplication::exit(nCode); };

    const auto place = [this](QWidget* pControl, const TemplateRect& r, const char* name) {
        pControl->setObjectName(QString::fromLatin1(name));
        PlaceControl(pControl, r.x, r.y, r.cx, r.cy);
    };
    auto* pBanner = new CBannerPicture(PicturePath(QStringLiteral("banner")));
    m_staticLocation.setText(QStringLiteral("Saved File(s) Location :"));
    m_staticLocation.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // In template order, which is also the tab order.
    place(&m_staticLocation, kLocationRect, "m_staticLocation");
    place(&m_linkFolder, kLinkRect, "m_linkFolder");
    OnControlsPlaced();
    place(pBanner, kBannerRect, "banner");
    place(&m_listResult, kListRect, "m_listResult");
    for (QWidget* pControl :
         std::initializer_list<QWidget*>{&m_staticLocation, &m_linkFolder, pBanner, &m_listResult})
        pControl->raise();
    setTabOrder(&m_linkFolder, &m_listResult);

    m_linkFolder.setText(QStringLiteral("Saving"));
    m_staticLocation.hide();
    m_linkFolder.hide();

    connect(pBanner, &CBannerPicture::clicked, this, [] { OnBannerClicked(); });
}

void CDlgOutputPage::OnControlsPlaced() {
    const CDialogUnits& units = Units();
    QRect link = units.ToPixels(kLinkRect.x, kLinkRect.y, kLinkRect.cx, kLinkRect.cy);
    const int nGap = units.ToPixelsX(kLinkRect.x - (kLocationRect.x + kLocationRect.cx));
    link.setLeft(std::max(link.left(), m_staticLocation.geometry().right() + 1 + nGap));
    m_linkFolder.setGeometry(link);
}

CDlgOutputPage::~CDlgOutputPage() {
    // The page, its run state and its list outlive the worker. Only when the
    // page goes while a worker still runs (the program is torn down from
    // outside): the worker is asked to stop before its next image and its
    // calls are served until it has ended.
    if (!m_hWorkerThread || !m_bWorkerRunning)
        return;
    m_bStopRequested.store(true);
    m_hWorkerThread->disconnect(this);
    QObject wake;
    connect(m_hWorkerThread.get(), &QThread::finished, &wake, [] {});
    while (!m_hWorkerThread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    std::lock_guard<std::mutex> lock(m_endMutex);
}

void CDlgOutputPage::OnInitDialog() {
    const QString headings[] = {QStringLiteral("Image File Name"), QStringLiteral("PDF File Name"),
                                QStringLiteral("Result"), QStringLiteral("Error Message")};
    for (int nCol = 0; nCol < IResultList::kColumns; ++nCol)
        m_listResult.InsertColumn(nCol, headings[nCol], kColumnWidth);
    // The image engine is the run's own and has no window to hide.
    m_linkFolder.SetFullTextTooltip(true);
    m_linkFolder.SetMultilineText(true);
    m_listResult.SetImageList(AppSysImageList());
}

void CDlgOutputPage::ShowRunning() {
    if (QWizard* pSheet = wizard()) {
        pSheet->setWindowTitle(kTitle);
        m_staticLocation.hide();
        m_linkFolder.hide();
        pSheet->button(QWizard::BackButton)->hide();
        pSheet->setButtonText(QWizard::NextButton, kStopText);
    }
}

bool CDlgOutputPage::OnSetActive() {
    if (m_bWorkerRunning) {
        // The last run's worker is still finishing: this run begins once it
        // has ended. Until then the page already looks and acts as running.
        ShowRunning();
        SetBusy(true);
        m_bStopRequested.store(false);
        m_bRunPending = true;
    } else {
        BeginRun(false);
    }
    return CWizardPage::OnSetActive();
}

void CDlgOutputPage::BeginRun(bool bStopRequested) {
    CConverterSheet* pSheet = GetSheet();
    if (!pSheet)
        return;
    pSheet->setWindowTitle(kTitle);
    m_staticLocation.hide();
    m_linkFolder.hide();
    m_bAnyConverted.store(false);
    pSheet->button(QWizard::BackButton)->hide();
    pSheet->setButtonText(QWizard::NextButton, kStopText);

    const std::time_t tNow = m_tFixedRunTime ? *m_tFixedRunTime : std::time(nullptr);
    m_strSaveFolder = pSheet->GetOutputFolder() + FormatPdfDate(tNow, true);
    // The run holds the folder it made by its identity. A folder already at
    // the name is used only when this program made it or it is this user's
    // own; otherwise, or when none can be made, the writers make no file.
    m_saveFolderId = MakeRunFolder(m_strSaveFolder);
    m_linkFolder.setText(m_strSaveFolder);
    m_linkFolder.setToolTip(m_strSaveFolder);

    CopySettings(*pSheet);
    m_listResult.FollowConvertingRow();
    SetBusy(!bStopRequested);
    m_bStopRequested.store(bStopRequested);

    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_bWorkerEnded = false;
    }
    m_hWorkerThread.reset(QThread::create([this] { ConversionThreadProc(this); }));
    connect(m_hWorkerThread.get(), &QThread::finished, this, &CDlgOutputPage::OnWorkerFinished);
    m_bWorkerRunning = true;
    m_hWorkerThread->start();
}

void CDlgOutputPage::MarkWorkerEnded() {
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_bWorkerEnded = true;
}

void CDlgOutputPage::OnWorkerFinished() {
    if (sender() != m_hWorkerThread.get())
        return;
    {
        // From here on the page sees everything the worker wrote.
        std::lock_guard<std::mutex> lock(m_endMutex);
        Q_ASSERT(m_bWorkerEnded);
    }
    m_bWorkerRunning = false;
    if (m_bExitPending) {
        m_bExitPending = false;
        m_fnExit(1);
    } else if (m_bClosePending) {
        m_bClosePending = false;
        // As Cancel does once the page lets the wizard close.
        if (QDialog* pSheet = wizard())
            pSheet->done(QDialog::Rejected);
    } else if (m_bRunPending) {
        m_bRunPending = false;
        BeginRun(m_bStopRequested.load());
    }
}

void CDlgOutputPage::RequestExit() {
    // Every file of the run is closed once the worker has ended.
    if (m_bWorkerRunning)
        m_bExitPending = true;
    else
        m_fnExit(1);
}

int CDlgOutputPage::OnWizardNext() {
    if (IsBusy()) {
        // The worker goes on while the question is open.
        if (Interaction().ShowMessage(kStopQuestion, MsgKind::YesNo) == MsgAnswer::Yes) {
            m_bStopRequested.store(true);
            SetBusy(false);
        }
        return -1;
    }
    if (QueryExit())
        RequestExit();
    return -1;
}

bool CDlgOutputPage::OnQueryCancel() {
    if (IsBusy()) {
        Interaction().ShowMessage(kPleaseWait, MsgKind::Information);
        return false;
    }
    if (!QueryExit())
        return false;
    if (m_bWorkerRunning) {
        // A stopped worker still finishes its image: the wizard closes after.
        m_bClosePending = true;
        return false;
    }
    return true;
}

int CDlgOutputPage::OnWizardBack() {
    m_listResult.DeleteAllItems();
    return 0;
}

void CDlgOutputPage::cleanupPage() {
    OnWizardBack();
    CWizardPage::cleanupPage();
}

int CDlgOutputPage::nextId() const {
    if (QWizard* pSheet = wizard()) {
        for (const int nId : pSheet->pageIds()) {
            if (pSheet->page(nId) == this)
                return nId;
        }
    }
    return -1;
}

void CDlgOutputPage::Repaint() {
    m_calls.Call([this] { update(); });
}

void CDlgOutputPage::ShowBackButton() {
    m_calls.Call([this] {
        if (QWizard* pSheet = wizard())
            pSheet->button(QWizard::BackButton)->show();
    });
}

void CDlgOutputPage::SetFinishText() {
    m_calls.Call([this] {
        if (QWizard* pSheet = wizard())
            pSheet->setButtonText(QWizard::NextButton, kFinishText);
    });
}

void CDlgOutputPage::ShowFolderLink(const QString& strFolder) {
    m_calls.Call([&] {
        m_linkFolder.SetURL(strFolder);
        m_staticLocation.show();
        m_linkFolder.show();
    });
}
