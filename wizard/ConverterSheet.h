#pragma once

#include "wizard/ConversionSettings.h"
#include "wizard/DlgAddFiles.h"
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

    void reject() override;
    void setVisible(bool bVisible) override;

private:
    void OnCurrentPageChanged(int nId);

    bool m_bSized = false;
    CShellIcons m_shellIcons;
    CDlgAddFiles m_dlgAddFiles;
};
