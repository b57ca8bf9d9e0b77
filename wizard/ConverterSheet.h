#pragma once

#include "convert/DlgOutputPage.h"
#include "wizard/ConversionSettings.h"
#include "wizard/DlgAddFiles.h"
#include "wizard/DlgOutputSettings.h"
#include "wizard/ShellIcons.h"

#include <QWizard>

// The program's one window: the wizard that holds the pages in their order
// and the conversion settings they fill. It tells a page when it becomes the
// current one, and asks the current page before Cancel, the close box or Esc
// close the wizard.
class CConverterSheet : public QWizard, public CSettingsHolder {
    Q_OBJECT

public:
    explicit CConverterSheet(QWidget* pParent = nullptr);

    CDlgAddFiles& GetAddFilesPage() { return m_dlgAddFiles; }
    CDlgOutputSettings& GetOutputSettingsPage() { return m_dlgOutputSettings; }
    CDlgOutputPage& GetOutputPage() { return m_dlgOutputPage; }

    // Switches every window of the program to look nLook (0 to 6); any
    // other value changes nothing. Always true.
    bool ApplyLook(int nLook);

    void reject() override;
    void setVisible(bool bVisible) override;

private:
    void OnCurrentPageChanged(int nId);

    bool m_bSized = false;
    CShellIcons m_shellIcons;
    // The pages, in page order; the wizard shows them by these ids.
    CDlgAddFiles m_dlgAddFiles;
    CDlgOutputSettings m_dlgOutputSettings;
    CDlgOutputPage m_dlgOutputPage;
};
