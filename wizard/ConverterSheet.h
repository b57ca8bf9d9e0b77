#pragma once

#include "convert/DlgOutputPage.h"
#include "wizard/ConversionSettings.h"
#include "wizard/DlgAddFiles.h"
#include "wizard/DlgOutputSettings.h"

#include <QIcon>
#include <QPushButton>
#include <QWizard>

class QKeyEvent;

// The program's one window: the wizard that holds the pages in their order
// and the conversion settings they fill. It tells a page when it becomes the
// current one, and asks the current page before Cancel or the close box close
// the wizard. It has a fixed size, and a minimize box and a close box but
// no maximize box. Beyond the pages it carries the window icon, the About
// button, the help file and a keyboard filter.
class CConverterSheet : public QWizard, public CSettingsHolder {
    Q_OBJECT

public:
    explicit CConverterSheet(QWidget* pParent = nullptr);
    ~CConverterSheet() override;

    CDlgAddFiles& GetAddFilesPage() { return m_dlgAddFiles; }
    CDlgOutputSettings& GetOutputSettingsPage() { return m_dlgOutputSettings; }
    CDlgOutputPage& GetOutputPage() { return m_dlgOutputPage; }
    QPushButton& GetAboutButton() { return m_btnAbout; }

    // Switches every window of the program to look nLook (0 to 6); any
    // other value changes nothing. Always true.
    bool ApplyLook(int nLook);

    // Every help request ends here: opens the help file, "Zephyra.chm" in the
    // folder that was current when the window was created, with the desktop.
    void WinHelp();
    // The folder of the help file: empty until the window is created, and
    // when the current folder could not be read then; ends with '/' after
    // the first help request.
    QString GetStartDir() const { return m_strStartDir; }
    static QString HelpFileName();

    // Shows the About box modally.
    void OnAbout();

    void reject() override;
    void setVisible(bool bVisible) override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    // Once, when the window is created.
    void OnCreate();
    // The keyboard filter of the window and everything in it; true when the
    // key is eaten.
    bool PreTranslateMessage(QKeyEvent* pEvent);
    void OnCurrentPageChanged(int nId);
    void PlaceAboutButton();
    // Gives the window its one size: the size that fits every page in the
    // look in use.
    void FitToPages();

    bool m_bCreated = false;
    QIcon m_hIcon;
    // The pages, in page order; the wizard shows them by these ids.
    CDlgAddFiles m_dlgAddFiles;
    CDlgOutputSettings m_dlgOutputSettings;
    CDlgOutputPage m_dlgOutputPage;
    QString m_strStartDir;
    QPushButton m_btnAbout;
};
