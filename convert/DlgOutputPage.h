#pragma once

#include "wizard/WizardPage.h"

// The third and last page of the wizard: every activation is one
// conversion run into a new run folder, on a worker thread, with a result
// row per image.
class CDlgOutputPage : public CWizardPage {
    Q_OBJECT

public:
    explicit CDlgOutputPage(QWidget* pParent = nullptr);
};
