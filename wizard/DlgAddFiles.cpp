/*
 * Runs the first wizard page, where the user builds a list of image files and names an output
 * folder. The buttons, the banner and the list's own menu all feed one id into OnCommand, which
 * dispatches to the handlers. Every path that adds a file checks it with IsNotInList and then adds
 * the row with AddFileRow, which reads the file's size first. OnWizardNext checks the list and the
 * output folder, copies the name and folder columns into two member arrays, and hands the sheet
 * pointers to those arrays together with the output folder.
 */
#include "wizard/DlgAddFiles.h"

#include "convert/Interaction.h"
#include "pdf/RunFiles.h"
#include "wizard/BannerPicture.h"
#include "wizard/ConverterSheet.h"
#include "wizard/Pictures.h"
#include "wizard/Resource.h"
#include "wizard/ShellIcons.h"
#include "wizard/SystemIcons.h"

#include <QGroupBox>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNoFiles = QStringLiteral("There are no files in the list         ");
const QString kSelectFile = QStringLiteral("Please select a file from the List      ");
const QString kInvalidPath = QStringLiteral("Please enter valid Saving Path     ");
const QString kLimit =
    QStringLiteral("Some files cannot be added as the maximum limit (128 files) exceed.\n"
                   "Excluded files can be added by Clicking \"Add Images\" Button");

// Control rectangles of the page's template, in dialog units.
struct TemplateRect {
    int x, y, cx, cy;
};
constexpr int kTemplateWidth = 520;
constexpr int kTemplateHeight = 249;
constexpr TemplateRect kListRect{146, 40, 284, 127};
constexpr TemplateRect kAddImagesRect{445, 61, 60, 18};
constexpr TemplateRect kRemoveRect{445, 83, 60, 18};
constexpr TemplateRect kRemoveAllRect{445, 105, 60, 18};
constexpr TemplateRect kUpRect{445, 127, 60, 18};
constexpr TemplateRect kDownRect{445, 149, 60, 18};
constexpr TemplateRect kGroupRect{132, 196, 385, 48};
constexpr TemplateRect kOutputRect{147, 214, 284, 14};
constexpr TemplateRect kBrowseRect{446, 212, 60, 18};
constexpr TemplateRect kSetViewRect{145, 8, 60, 18};
constexpr TemplateRect kBannerRect{7, 0, 109, 193};
constexpr TemplateRect kAddFolderRect{445, 39, 60, 18};

// The text after the last '/' (the whole text when there is none).
QString AfterLastSlash(const QString& str) {
    // For a/b/c.png the last '/' is at 3, giving c.png; with no '/' the index -1 becomes 0 and the
    // whole text is kept.
    return str.mid(str.lastIndexOf(QLatin1Char('/')) + 1);
}

// The text before the last '/' (empty when there is none).
QString BeforeLastSlash(const QString& str) {
    const qsizetype n = str.lastIndexOf(QLatin1Char('/'));
    // A file directly under the root, /x.png, also gives an empty text, since its '/' is at 0.
    return n < 0 ? QString() : str.left(n);
}

// The text after the last '.' (empty when there is none).
QString AfterLastDot(const QString& str) {
    const qsizetype n = str.lastIndexOf(QLatin1Char('.'));
    return n < 0 ? QString() : str.mid(n + 1);
}

// Opens the file for reading to learn its length. False when it cannot be
// opened or is no regular file (a folder, a pipe, a device: never waits on
// one); a length that cannot be read counts as 0.
bool ReadFileSize(const QString& strPath, qint64* pSize) {
    const QByteArray native = NativeName(strPath);
    // O_NONBLOCK lets opening a pipe return at once instead of waiting for a writer, and O_CLOEXEC
    // keeps the descriptor out of any child process.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool bOpened = true;
    *pSize = 0;
    if (::fstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode))
            *pSize = static_cast<qint64>(st.st_size);
        else
            bOpened = false;
    }
    ::close(fd);
    return bOpened;
}

// Whether the path leads to a folder.
bool IsFolder(const QString& strPath) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(NativeName(strPath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names of the entries that lie directly in the folder, every one but
// folders (and links to folders), each as the file system gives it, a name
// that is no valid UTF-8 included. By name with case ignored, then by name,
// so that the order does not depend on the file system.
QStringList EntriesOfFolder(const QString& strFolder) {
    QStringList names;
    for (const FolderEntry& entry : ListFolder(strFolder))
        if (!entry.bFolder)
            names << NameFromNative(entry.name);
    // Example: A.png and a.png compare equal once lower-cased, so the plain comparison orders them
    // by code, giving A.png, a.png, b.png.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int r = a.toLower().compare(b.toLower());
        return r != 0 ? r < 0 : a < b;
    });
    return names;
}

} // namespace

QString BrowseForFolder(bool bDestination) {
    const QString strCaption = bDestination ? QStringLiteral("Please select a destination folder")
                                            : QStringLiteral("Please select a source folder");
    // An empty result is taken as a cancelled choice and returned as it is; callers test for
    // empty.
    QString strResult = Interaction().BrowseForFolder(strCaption, QString());
    if (strResult.isEmpty())
        return {};
    if (!IsFolder(strResult)) {
        Interaction().ShowMessage(QStringLiteral("Please select a valid folder           "),
                                  MsgKind::Information);
        return {};
    }
    // Callers can append a file name directly; OnAddFolder strips this '/' again.
    if (!strResult.endsWith(QLatin1Char('/')))
        strResult += QLatin1Char('/');
    return strResult;
}

CDlgAddFiles::CDlgAddFiles(QWidget* pParent) : CWizardPage(pParent) {
    setObjectName(QStringLiteral("CDlgAddFiles"));
    SetTemplateSize(kTemplateWidth, kTemplateHeight);

    const auto place = [this](QWidget* pControl, const TemplateRect& r, const char* name) {
        pControl->setObjectName(QString::fromLatin1(name));
        PlaceControl(pControl, r.x, r.y, r.cx, r.cy);
    };
    auto* pGroup = new QGroupBox(QStringLiteral("Select output location"));
    auto* pBanner = new CBannerPicture(PicturePath(QStringLiteral("banner")));

    // In template order, which is also the tab order; later controls lie on
    // top of earlier ones.
    place(&m_listImages, kListRect, "m_listImages");
    place(&m_btnAddImages, kAddImagesRect, "m_btnAddImages");
    place(&m_btnRemove, kRemoveRect, "m_btnRemove");
    place(&m_btnRemoveAll, kRemoveAllRect, "m_btnRemoveAll");
    place(&m_btnUp, kUpRect, "m_btnUp");
    place(&m_btnDown, kDownRect, "m_btnDown");
    place(pGroup, kGroupRect, "groupOutput");
    place(&m_editOutput, kOutputRect, "m_editOutput");
    place(&m_btnBrowse, kBrowseRect, "m_btnBrowse");
    place(&m_btnSetView, kSetViewRect, "m_btnSetView");
    place(pBanner, kBannerRect, "banner");
    place(&m_btnAddFolder, kAddFolderRect, "m_btnAddFolder");
    QWidget* const inOrder[] = {&m_listImages, &m_btnAddImages, &m_btnRemove, &m_btnRemoveAll,
                                &m_btnUp,      &m_btnDown,      pGroup,       &m_editOutput,
                                &m_btnBrowse,  &m_btnSetView,   pBanner,      &m_btnAddFolder};
    // Controls whose policy is NoFocus, such as the banner, are raised but left out of the tab
    // chain. That chain links each focusable control to the previous focusable one.
    QWidget* pPrevious = nullptr;
    for (QWidget* pControl : inOrder) {
        pControl->raise();
        if (pControl->focusPolicy() == Qt::NoFocus)
            continue;
        if (pPrevious)
            setTabOrder(pPrevious, pControl);
        pPrevious = pControl;
    }

    m_btnAddImages.setText(QStringLiteral("Add &Images"));
    m_btnRemove.setText(QStringLiteral("&Remove"));
    m_btnRemoveAll.setText(QStringLiteral("Remove &All"));
    m_btnUp.setText(QStringLiteral("&Up"));
    m_btnDown.setText(QStringLiteral("&Down"));
    m_btnBrowse.setText(QStringLiteral("&Browse"));
    m_btnSetView.setText(QStringLiteral("&Set View"));
    m_btnAddFolder.setText(QStringLiteral("Add &Folder"));
    for (QPushButton* pButton : {&m_btnRemove, &m_btnRemoveAll, &m_btnAddImages, &m_btnUp,
                                 &m_btnDown, &m_btnSetView, &m_btnBrowse, &m_btnAddFolder})
        pButton->setAutoDefault(false);

    // The message map. The Set View button's handler belongs to the looks.
    const std::pair<QPushButton*, int> commands[] = {
        {&m_btnAddImages, IDC_ADD_IMAGES}, {&m_btnRemove, IDC_REMOVE},
        {&m_btnRemoveAll, IDC_REMOVE_ALL}, {&m_btnBrowse, IDC_BROWSE},
        {&m_btnUp, IDC_MOVE_UP},           {&m_btnDown, IDC_MOVE_DOWN},
        {&m_btnAddFolder, IDC_ADD_FOLDER}, {&m_btnSetView, IDC_SET_VIEW}};
    for (const auto& [pButton, nId] : commands)
        connect(pButton, &QPushButton::clicked, this, [this, nId = nId] { OnCommand(nId); });
    connect(pBanner, &CBannerPicture::clicked, this, [this] { OnCommand(IDC_BANNER); });
    // Menu commands from the list arrive with their own ids, which OnCommand maps to the same
    // handlers as the buttons.
    connect(&m_listImages, &CImageListCtrl::menuCommand, this, &CDlgAddFiles::OnCommand);
    connect(&m_listImages, &CImageListCtrl::droppedFile, this, &CDlgAddFiles::OnAddDroppedFile);
}

void CDlgAddFiles::OnInitDialog() {
    const QString headings[] = {QStringLiteral("File Name"), QStringLiteral("Path"),
                                QStringLiteral("Image Size (in bytes)"),
                                QStringLiteral("Image Type")};
    // Columns 0 to 3 hold the name, folder, size and type. IsNotInList, AddFileRow, MoveSelected
    // and OnWizardNext read or write them by these numbers.
    for (int nCol = 0; nCol < 4; ++nCol)
        m_listImages.InsertColumn(nCol, headings[nCol], 200);

    const struct {
        QPushButton* pButton;
        const char* picture;
        const char* tooltip;
    } buttons[] = {
        {&m_btnAddFolder, "add_folder", "Add Images from selected folder"},
        {&m_btnAddImages, "add_images", "Add Images in the List"},
        {&m_btnRemove, "remove", "Removes the selected file (s) from the List"},
        {&m_btnRemoveAll, "remove_all", "Removes all files from the List"},
        {&m_btnUp, "up", "Moves the selected Image 1 position up"},
        {&m_btnDown, "down", "Moves the selected Image 1 position down"},
        {&m_btnSetView, "set_view", "Set the current look"},
        {&m_btnBrowse, "browse", "Select output location"},
    };
    for (const auto& b : buttons)
        b.pButton->setToolTip(QString::fromLatin1(b.tooltip));

    m_listImages.SetImageList(AppSysImageList());

    for (const auto& b : buttons) {
        b.pButton->setIcon(PictureIcon(QString::fromLatin1(b.picture)));
        b.pButton->setIconSize(QSize(16, 16));
    }
}

bool CDlgAddFiles::OnSetActive() {
    if (QWizard* pSheet = wizard()) {
        // Set on every activation rather than once, because the sheet calls OnSetActive each time
        // this page becomes current, so the page restores its own button text, option and title.
        pSheet->setButtonText(QWizard::NextButton, QStringLiteral("&Next >"));
        // The first page offers no way back.
        pSheet->setOption(QWizard::NoBackButtonOnStartPage, true);
        pSheet->setWindowTitle(QStringLiteral("Zephyra"));
    }
    return CWizardPage::OnSetActive();
}

bool CDlgAddFiles::OnQueryCancel() {
    // False keeps the wizard open, because the sheet's reject returns without closing when the
    // current page refuses.
    return QueryExit();
}

// The button id and the list-menu id of the same action share a case, while Browse, Set View and
// the banner have no menu id. An unknown id does nothing and returns false.
bool CDlgAddFiles::OnCommand(int nId) {
    switch (nId) {
    case IDC_ADD_IMAGES:
    case ID_MENU_ADD_IMAGES:
        OnAddImages();
        return true;
    case IDC_ADD_FOLDER:
    case ID_MENU_ADD_FOLDER:
        OnAddFolder();
        return true;
    case IDC_REMOVE:
    case ID_MENU_REMOVE:
        OnRemove();
        return true;
    case IDC_REMOVE_ALL:
    case ID_MENU_REMOVE_ALL:
        OnRemoveAll();
        return true;
    case IDC_MOVE_UP:
    case ID_MENU_MOVE_UP:
        OnMoveUp();
        return true;
    case IDC_MOVE_DOWN:
    case ID_MENU_MOVE_DOWN:
        OnMoveDown();
        return true;
    case IDC_BROWSE:
        OnBrowse();
        return true;
    case IDC_SET_VIEW:
        OnSetView();
        return true;
    case IDC_BANNER:
        OnBannerClicked();
        return true;
    default:
        return false;
    }
}

// A duplicate is an exact, case-sensitive match of both the name column and the folder column, so
// c.png in /a and c.png in /b are both allowed. Each duplicate found shows its own message, one
// per file in a batch.
bool CDlgAddFiles::IsNotInList(QString strFileName, QString strFolder) {
    const int nCount = m_listImages.GetItemCount();
    for (int nRow = 0; nRow < nCount; ++nRow) {
        if (m_listImages.GetItemText(nRow, 0) == strFileName &&
            m_listImages.GetItemText(nRow, 1) == strFolder) {
            Interaction().ShowMessage(QLatin1Char('"') + strFileName +
                                          QStringLiteral("\" file already exists in the List"),
                                      MsgKind::Information);
            return false;
        }
    }
    return true;
}

bool CDlgAddFiles::AddFileRow(const QString& strPath, const QString& strFileName,
                              const QString& strFolder, const QString& strType) {
    qint64 nSize = 0;
    // The size is read before anything is inserted, so a file that cannot be opened, or is not a
    // regular file, leaves no row.
    if (!ReadFileSize(strPath, &nSize))
        return false;
    const int nIcon = CShellIcons().GetIconIndex(strFileName, true);
    // Rows are always appended at the end, which keeps the order in which files were added.
    const int nRow = m_listImages.InsertItem(m_listImages.GetItemCount(), strFileName, nIcon);
    m_listImages.SetItemText(nRow, 1, strFolder);
    m_listImages.SetItemText(nRow, 2, QString::number(nSize));
    m_listImages.SetItemText(nRow, 3, strType);
    return true;
}

void CDlgAddFiles::OnAddImages() {
    static const QList<FileFilter> kFilters{
        {QStringLiteral(
             "All Image Files(*.BMP,*.JPG,*.JPEG,*.JPE,*.JFIF,*.TIF,*.TIFF,*.PNG,*.ICO)"),
         {QStringLiteral("*.BMP"), QStringLiteral("*.JPG"), QStringLiteral("*.JPEG"),
          QStringLiteral("*.JPE"), QStringLiteral("*.JFIF"), QStringLiteral("*.TIF"),
          QStringLiteral("*.TIFF"), QStringLiteral("*.PNG"), QStringLiteral("*.ICO")}},
        {QStringLiteral("Bitmap Files(*.BMP)"), {QStringLiteral("*.bmp")}},
        {QStringLiteral("JPEG(*.JPG,*.JPEG,*.JPE,*JIFF)"),
         {QStringLiteral("*.JPG"), QStringLiteral("*.JPEG"), QStringLiteral("*.JPE"),
          QStringLiteral("*JIFF")}},
        {QStringLiteral("TIFF(*.TIF,*.TIFF)"), {QStringLiteral("*.TIF"), QStringLiteral("*.TIFF")}},
        {QStringLiteral("PNG(*.PNG)"), {QStringLiteral("*.PNG")}},
        {QStringLiteral("ICO (*.ICO)"), {QStringLiteral("*.ICO")}},
    };
    const QStringList files = Interaction().GetOpenFileNames(QString(), QString(), kFilters);
    int nAdded = 0;
    for (const QString& strPath : files) {
        // The check comes before each file and counts only rows actually added, so duplicates
        // skipped by IsNotInList do not count. With a limit of N, choosing exactly N new files
        // shows no message. The message appears only when a file beyond N is reached, and the
        // remaining files are dropped.
        if (nAdded == kMaxFilesPerAction) {
            Interaction().ShowMessage(kLimit, MsgKind::Information);
            return;
        }
        const QString strFileName = AfterLastSlash(strPath);
        const QString strFolder = BeforeLastSlash(strPath);
        // The type is the extension in lower case, so IMG.PNG shows as png.
        const QString strType = AfterLastDot(strPath).toLower();
        if (!IsNotInList(strFileName, strFolder))
            continue;
        if (!AddFileRow(strPath, strFileName, strFolder, strType)) {
            // One file that cannot be opened ends the whole batch, and rows already added stay.
            Interaction().ShowMessage(QStringLiteral("Unable to Open File"), MsgKind::Plain);
            return;
        }
        ++nAdded;
    }
}

void CDlgAddFiles::OnAddFolder() {
    static const QStringList kTypes{QStringLiteral("bmp"),  QStringLiteral("jpg"),
                                    QStringLiteral("jpeg"), QStringLiteral("jfif"),
                                    QStringLiteral("tif"),  QStringLiteral("tiff"),
                                    QStringLiteral("png"),  QStringLiteral("ico")};
    const QString strChosen = BrowseForFolder(false);
    if (strChosen.isEmpty())
        return;
    // The folder text is the chosen path without its trailing '/'; for the
    // root folder that leaves an empty text.
    QString strFolder = strChosen;
    // Example: /pics/ becomes /pics, and the paths built below become /pics/name.
    while (strFolder.endsWith(QLatin1Char('/')))
        strFolder.chop(1);

    // One level, every entry but folders, in a fixed order (which decides
    // which files the limit leaves out).
    const QStringList entries = EntriesOfFolder(strChosen);
    const int nStartCount = m_listImages.GetItemCount();
    int nAdded = 0;
    bool bDuplicate = false;
    for (const QString& strFileName : entries) {
        const QString strPath = strFolder + QLatin1Char('/') + strFileName;
        const QString strType = AfterLastDot(strFileName).toLower();
        // Extensions are compared lower-cased against the list, so IMG.JPG counts and a name
        // without a dot never does.
        if (!kTypes.contains(strType))
            continue;
        if (!IsNotInList(strFileName, strFolder)) {
            bDuplicate = true;
            continue;
        }
        // Unlike OnAddImages, the limit is checked after the type and duplicate tests, so the
        // message appears only when another eligible new file remains.
        if (nAdded == kMaxFilesPerAction) {
            Interaction().ShowMessage(kLimit, MsgKind::Information);
            break;
        }
        if (!AddFileRow(strPath, strFileName, strFolder, strType)) {
            Interaction().ShowMessage(QStringLiteral("Unable to Open Image\n") + strPath,
                                      MsgKind::Plain);
            // A file that cannot be opened is reported and skipped, and the rest of the folder is
            // still added.
            continue;
        }
        ++nAdded;
    }
    // The message needs both no new row and no duplicate, so a folder whose images were all listed
    // already shows only the duplicate messages.
    if (m_listImages.GetItemCount() == nStartCount && !bDuplicate)
        Interaction().ShowMessage(QStringLiteral("No Images found in folder - ") + strChosen,
                                  MsgKind::Information);
}

// Returns 1 when a row was added, and 0 for a duplicate or a file that cannot be opened. No limit
// applies here.
int CDlgAddFiles::OnAddDroppedFile(const QString& strPath) {
    const QString strFileName = AfterLastSlash(strPath);
    const QString strType = AfterLastDot(strPath);
    const QString strFolder = BeforeLastSlash(strPath);
    if (!IsNotInList(strFileName, strFolder))
        return 0;
    return AddFileRow(strPath, strFileName, strFolder, strType) ? 1 : 0;
}

void CDlgAddFiles::OnRemove() {
    m_listImages.RemoveSelected();
}

void CDlgAddFiles::OnRemoveAll() {
    // An empty list is reported instead of silently doing nothing.
    if (m_listImages.GetItemCount() == 0) {
        Interaction().ShowMessage(kNoFiles, MsgKind::Information);
        return;
    }
    m_listImages.DeleteAllItems();
}

void CDlgAddFiles::OnMoveUp() {
    MoveSelected(-1);
}

void CDlgAddFiles::OnMoveDown() {
    MoveSelected(+1);
}

// Moves by swapping the two rows' texts and icons rather than the rows themselves, then moves the
// selection to follow. Row 2 up swaps with row 1; row 0 up, or the last row down, returns without
// a message.
void CDlgAddFiles::MoveSelected(int nStep) {
    if (m_listImages.GetItemCount() == 0) {
        Interaction().ShowMessage(kNoFiles, MsgKind::Information);
        return;
    }
    const int nRow = m_listImages.GetSelectedRow();
    if (nRow < 0) {
        Interaction().ShowMessage(kSelectFile, MsgKind::Information);
        return;
    }
    const int nOther = nRow + nStep;
    if (nOther < 0 || nOther >= m_listImages.GetItemCount())
        return;
    for (int nCol = 0; nCol < 4; ++nCol) {
        const QString strText = m_listImages.GetItemText(nRow, nCol);
        m_listImages.SetItemText(nRow, nCol, m_listImages.GetItemText(nOther, nCol));
        m_listImages.SetItemText(nOther, nCol, strText);
    }
    const int nImage = m_listImages.GetItemImage(nRow);
    m_listImages.SetItemImage(nRow, m_listImages.GetItemImage(nOther));
    m_listImages.SetItemImage(nOther, nImage);
    m_listImages.SelectRow(nOther);
}

void CDlgAddFiles::OnBrowse() {
    // A cancelled choice empties m_strOutput but leaves the edit box's text. OnWizardNext rereads
    // the edit box, so that text is what counts.
    m_strOutput = BrowseForFolder(true);
    if (!m_strOutput.isEmpty())
        m_editOutput.setText(m_strOutput);
}

// Each refusal shows its message and returns -1, in this order: an empty list, an empty or missing
// output path, a path ending in // or .., and a location where no folder can be made.
int CDlgAddFiles::OnWizardNext() {
    if (m_listImages.GetItemCount() == 0) {
        Interaction().ShowMessage(QStringLiteral("Please add files and then click Next   "),
                                  MsgKind::Information);
        return -1;
    }
    m_strOutput = m_editOutput.text();
    // F_OK only tests that the path exists. A plain file passes here and is then refused by the
    // mkdir probe below.
    if (m_strOutput.isEmpty() || ::access(NativeName(m_strOutput).constData(), F_OK) != 0) {
        Interaction().ShowMessage(kInvalidPath, MsgKind::Information);
        return -1;
    }
    if (m_strOutput.endsWith(QStringLiteral("//")) || m_strOutput.endsWith(QStringLiteral(".."))) {
        Interaction().ShowMessage(kInvalidPath, MsgKind::Plain);
        return -1;
    }
    // Proves that the location takes a new folder; an entry "1" that is
    // already there makes this fail too, and is left alone.
    const QString strProbe = m_strOutput + QStringLiteral("/1");
    const QByteArray probe = NativeName(strProbe);
    if (::mkdir(probe.constData(), 0777) != 0) {
        Interaction().ShowMessage(
            QStringLiteral("Unable to create PDF. Please select a valid Output Location"),
            MsgKind::Plain);
        return -1;
    }

    // Cleared first, so that going Back and pressing Next again does not list the files twice.
    m_arrFileNames.clear();
    m_arrFolders.clear();
    for (int nRow = 0; nRow < m_listImages.GetItemCount(); ++nRow) {
        m_arrFileNames << m_listImages.GetItemText(nRow, 0);
        m_arrFolders << m_listImages.GetItemText(nRow, 1);
    }
    if (!m_strOutput.endsWith(QLatin1Char('/')))
        m_strOutput += QLatin1Char('/');
    if (CConverterSheet* pSheet = GetSheet()) {
        // The sheet keeps pointers to these member arrays, not copies, so later pages read
        // whatever the arrays hold at that time.
        pSheet->SetImageLists(&m_arrFileNames, &m_arrFolders);
        pSheet->SetOutputFolder(m_strOutput);
    }
    ::rmdir(probe.constData());
    return 0;
}
