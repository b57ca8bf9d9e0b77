#pragma once

#include "wizard/WizardPage.h"

// The second page of the wizard: how every image is laid out on its PDF
// page, the page size, the document information, the JPEG quality and
// whether one PDF is written per image or one for all. Next checks the
// typed numbers and writes the choices into the sheet's settings.
class CDlgOutputSettings : public CWizardPage {
    Q_OBJECT

public:
    explicit CDlgOutputSettings(QWidget* pParent = nullptr);
};
