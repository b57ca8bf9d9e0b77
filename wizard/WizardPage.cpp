#include "wizard/WizardPage.h"

#include "convert/Interaction.h"
#include "wizard/ConverterSheet.h"
#include "wizard/DialogUnits.h"

CWizardPage::CWizardPage(QWidget* pParent) : QWizardPage(pParent) {}

void CWizardPage::InitPage() {
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    OnInitDialog();
}

void CWizardPage::OnBannerClicked() {
    Interaction().OpenWithDesktop(ProductWebPage());
}

QString CWizardPage::ProductWebPage() {
    return QStringLiteral("https://zephyra.example.org/");
}

bool CWizardPage::QueryExit() {
    return Interaction().ShowMessage(
               QStringLiteral("             Are you sure you want to Exit ?             "),
               MsgKind::YesNo) == MsgAnswer::Yes;
}

CConverterSheet* CWizardPage::GetSheet() const {
    return qobject_cast<CConverterSheet*>(wizard());
}

const CDialogUnits& CWizardPage::Units() {
    if (!m_units)
        m_units.emplace(font());
    return *m_units;
}

void CWizardPage::PlaceControl(QWidget* pControl, int x, int y, int cx, int cy) {
    pControl->setParent(this);
    pControl->setGeometry(Units().ToPixels(x, y, cx, cy));
}

void CWizardPage::SetTemplateSize(int cx, int cy) {
    const CDialogUnits& units = Units();
    m_templateSize = QSize(units.ToPixelsX(cx), units.ToPixelsY(cy));
    setMinimumSize(m_templateSize);
    updateGeometry();
}

void CWizardPage::showEvent(QShowEvent* pEvent) {
    InitPage();
    QWizardPage::showEvent(pEvent);
}
