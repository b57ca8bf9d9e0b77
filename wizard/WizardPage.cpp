/*
 * Base page that runs first-time setup once and places controls at dialog-unit rectangles. It
 * records labels, drop-down lists, check boxes and radio buttons so they can be refitted later. A
 * style change posts a layout request, and handling that request refits every recorded control and
 * then calls OnControlsPlaced.
 */
#include "wizard/WizardPage.h"

#include "convert/Interaction.h"
#include "wizard/ConverterSheet.h"
#include "wizard/DialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>

CWizardPage::CWizardPage(QWidget* pParent) : QWizardPage(pParent) {}

void CWizardPage::InitPage() {
    if (m_bInitialized)
        return;
    // The flag is set before OnInitDialog runs, so a nested call made from inside it returns at
    // once.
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
    // The units are measured from the page's font on first use and kept; a later font change does
    // not measure them again.
    if (!m_units)
        m_units.emplace(font());
    return *m_units;
}

void CWizardPage::PlaceControl(QWidget* pControl, int x, int y, int cx, int cy) {
    pControl->setParent(this);
    const QRect templateRect = Units().ToPixels(x, y, cx, cy);
    pControl->setGeometry(templateRect);
    if (qobject_cast<QComboBox*>(pControl) || qobject_cast<QLabel*>(pControl) ||
        qobject_cast<QCheckBox*>(pControl) || qobject_cast<QRadioButton*>(pControl)) {
        // Only these kinds are kept for refitting; any other control keeps its template rectangle.
        m_placed.push_back({pControl, templateRect});
        FitControl(pControl, templateRect);
    }
}

void CWizardPage::FitControl(QWidget* pControl, const QRect& templateRect) {
    const bool bList = qobject_cast<QComboBox*>(pControl) != nullptr;
    const QSize hint = pControl->sizeHint();
    // A drop-down list keeps its template width and grows only in height. Other controls take the
    // larger of the template and the hint on each side: a 40x10 template with a 55x13 hint becomes
    // 55x13.
    pControl->resize(std::max(templateRect.width(), bList ? 0 : hint.width()),
                     std::max(templateRect.height(), hint.height()));
}

bool CWizardPage::event(QEvent* pEvent) {
    switch (pEvent->type()) {
    case QEvent::StyleChange:
        // The controls take the new style when their own change events
        // arrive, in no set order: they are measured once all have it.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        break;
    case QEvent::LayoutRequest:
        for (const PlacedControl& placed : m_placed)
            if (placed.pControl)
                FitControl(placed.pControl, placed.templateRect);
        OnControlsPlaced();
        break;
    default:
        break;
    }
    // The base handler still sees every event, including the two handled here.
    return QWizardPage::event(pEvent);
}

void CWizardPage::SetTemplateSize(int cx, int cy) {
    const CDialogUnits& units = Units();
    m_templateSize = QSize(units.ToPixelsX(cx), units.ToPixelsY(cy));
    setMinimumSize(m_templateSize);
    updateGeometry();
}

void CWizardPage::showEvent(QShowEvent* pEvent) {
    // The page's setup runs before the base show handling, so its controls exist before it first
    // appears.
    InitPage();
    QWizardPage::showEvent(pEvent);
}
