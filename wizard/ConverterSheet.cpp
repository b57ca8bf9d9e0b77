#include "wizard/ConverterSheet.h"

#include "app/ConverterApp.h"
#include "convert/Interaction.h"
#include "pdf/RunFiles.h"
#include "wizard/AboutDlg.h"
#include "wizard/Pictures.h"
#include "wizard/ShellIcons.h"
#include "wizard/SystemIcons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QShortcut>
#include <QWindow>

namespace {

// The look every run starts with, "Aqua Cruise".
constexpr int kStartLook = 5;

// The About button: 40 x 40 pixels, 10 pixels from the left edge of the
// client area and 2 pixels above its bottom.
constexpr int kAboutLeft = 10;
constexpr int kAboutBottomGap = 2;
constexpr int kAboutSize = 40;
constexpr int kAboutIconSize = 32;

// The letter of a key: its key code for A to Z (either case), else the
// upper-case form of the one character it types.
QChar KeyLetter(const QKeyEvent* pEvent) {
    const int nKey = pEvent->key();
    if (nKey >= Qt::Key_A && nKey <= Qt::Key_Z)
        return QChar(static_cast<char16_t>(nKey));
    const QString strText = pEvent->text();
    return strText.size() == 1 ? strText.front().toUpper() : QChar();
}

} // namespace

CConverterSheet::CConverterSheet(QWidget* pParent) : QWizard(pParent) {
    setWindowTitle(QStringLiteral("Zephyra"));
    // The program's main window: a title bar with the system menu, a
    // minimize box and a close box; no maximize box, as the window has a
    // fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Next, not Finish, is the button that leaves every page; Help opens the
    // help file.
    setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                     QWizard::CancelButton, QWizard::HelpButton});
    setOption(QWizard::HaveNextButtonOnLastPage, true);
    setOption(QWizard::HaveHelpButton, true);
    connect(this, &QWizard::helpRequested, this, &CConverterSheet::WinHelp);
    // The help command of the desktop's usual key.
    auto* pHelp = new QShortcut(QKeySequence::HelpContents, this);
    connect(pHelp, &QShortcut::activated, this, &CConverterSheet::WinHelp);

    addPage(&m_dlgAddFiles);
    addPage(&m_dlgOutputSettings);
    addPage(&m_dlgOutputPage);
    connect(this, &QWizard::currentIdChanged, this, &CConverterSheet::OnCurrentPageChanged);

    m_hIcon = AppIcon();
    setWindowIcon(m_hIcon);

    m_btnAbout.setParent(this);
    m_btnAbout.setObjectName(QStringLiteral("m_btnAbout"));
    m_btnAbout.setIcon(PictureIcon(QStringLiteral("about")));
    m_btnAbout.setIconSize(QSize(kAboutIconSize, kAboutIconSize));
    m_btnAbout.setToolTip(QStringLiteral("About"));
    // Not a tab stop, as the wizard's own controls are; a click focuses it.
    m_btnAbout.setFocusPolicy(Qt::ClickFocus);
    connect(&m_btnAbout, &QPushButton::clicked, this, &CConverterSheet::OnAbout);

    // The keyboard filter sees the keys of every widget of this window
    // before the widget or any shortcut does.
    qApp->installEventFilter(this);
}

CConverterSheet::~CConverterSheet() {
    qApp->removeEventFilter(this);
}

QString CConverterSheet::HelpFileName() {
    return QStringLiteral("Zephyra.chm");
}

void CConverterSheet::OnCreate() {
    ApplyLook(kStartLook);
    m_strStartDir = CurrentFolder();
    // The list pages draw their row icons from the program's small-icon
    // list, which the application's icon helper gives. Widget tests build
    // the wizard without an application; any helper gives the same list.
    const CConverterApp* pApp = CConverterApp::Get();
    const CShellIcons standIn;
    const CShellIcons& shellIcons = pApp ? pApp->m_shellIcons : standIn;
    AttachAppSysImageList(shellIcons.GetSystemImageList(true));
}

void CConverterSheet::OnCurrentPageChanged(int nId) {
    if (auto* pPage = qobject_cast<CWizardPage*>(page(nId))) {
        pPage->InitPage();
        pPage->OnSetActive();
    }
}

void CConverterSheet::WinHelp() {
    if (!m_strStartDir.endsWith(QLatin1Char('/')))
        m_strStartDir += QLatin1Char('/');
    // A missing file is the desktop's to report; the program shows nothing.
    Interaction().OpenWithDesktop(m_strStartDir + HelpFileName());
}

void CConverterSheet::OnAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CConverterSheet::reject() {
    auto* pPage = qobject_cast<CWizardPage*>(currentPage());
    if (pPage && !pPage->OnQueryCancel())
        return;
    QWizard::reject();
}

bool CConverterSheet::eventFilter(QObject* pWatched, QEvent* pEvent) {
    const QEvent::Type type = pEvent->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QWizard::eventFilter(pWatched, pEvent);
    // Keys reach this window's native window first, then its focus widget.
    const bool bMine = pWatched->isWidgetType() ? static_cast<QWidget*>(pWatched)->window() == this
                                                : pWatched == windowHandle();
    if (!bMine || !PreTranslateMessage(static_cast<QKeyEvent*>(pEvent)))
        return QWizard::eventFilter(pWatched, pEvent);
    pEvent->accept();
    return true;
}

bool CConverterSheet::PreTranslateMessage(QKeyEvent* pEvent) {
    const QEvent::Type type = pEvent->type();
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
    // Alt with C or H, in either case: Cancel or Help. The shortcut check
    // and the release are eaten too, so that the key acts once and no
    // mnemonic of the same letter fires.
    if (modifiers & Qt::AltModifier) {
        const QChar letter = KeyLetter(pEvent);
        if (letter == QLatin1Char('C') || letter == QLatin1Char('H')) {
            if (type == QEvent::KeyPress) {
                if (letter == QLatin1Char('C'))
                    reject();
                else
                    WinHelp();
            }
            return true;
        }
    }
    if (type == QEvent::KeyRelease)
        return false;
    const int nKey = pEvent->key();
    // Esc never closes the wizard.
    if (nKey == Qt::Key_Escape)
        return true;
    // Ctrl+Tab, Ctrl+Page Up, Ctrl+Page Down and Ctrl+Break do nothing.
    if (modifiers & Qt::ControlModifier) {
        switch (nKey) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Cancel:
            return true;
        default:
            break;
        }
    }
    return false;
}

void CConverterSheet::PlaceAboutButton() {
    m_btnAbout.setGeometry(kAboutLeft, height() - kAboutBottomGap - kAboutSize, kAboutSize,
                           kAboutSize);
    m_btnAbout.raise();
}

void CConverterSheet::resizeEvent(QResizeEvent* pEvent) {
    QWizard::resizeEvent(pEvent);
    PlaceAboutButton();
}

void CConverterSheet::setVisible(bool bVisible) {
    if (bVisible && !m_bCreated) {
        m_bCreated = true;
        create();
        OnCreate();
        // The pages' controls sit at fixed places: the window has one size,
        // which fits the largest page, and can be neither resized nor
        // maximized (a window manager offers neither for a window whose
        // smallest and largest sizes are the same). Sized before it first
        // shows, so that it is placed by its real size.
        if (currentId() == -1)
            restart();
        FitToPages();
    }
    QWizard::setVisible(bVisible);
}

void CConverterSheet::FitToPages() {
    if (!currentPage())
        return;
    // Layouts of a window that was never shown, or that has just taken a
    // new look, are not up to date yet: bring them up to date from the page
    // outwards.
    for (QWidget* pWidget = currentPage(); pWidget; pWidget = pWidget->parentWidget())
        if (pWidget->layout())
            pWidget->layout()->activate();
    // Room for the largest page, not only for the one shown: the buttons and
    // margins around the pages differ from look to look.
    QSize needed = sizeHint();
    const QSize chrome = needed - currentPage()->sizeHint();
    for (const int nId : pageIds())
        needed = needed.expandedTo(page(nId)->sizeHint() + chrome);
    setFixedSize(needed);
    PlaceAboutButton();
}
