#include "wizard/DlgOutputSettings.h"

CDlgOutputSettings::CDlgOutputSettings(QWidget* pParent) : CWizardPage(pParent) {
    setObjectName(QStringLiteral("CDlgOutputSettings"));
}
