#include "convert/DlgOutputPage.h"

CDlgOutputPage::CDlgOutputPage(QWidget* pParent) : CWizardPage(pParent) {
    setObjectName(QStringLiteral("CDlgOutputPage"));
}
