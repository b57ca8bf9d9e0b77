#include "wizard/ConverterSheet.h"

#include "wizard/SystemIcons.h"

#include <QLayout>

CConverterSheet::CConverterSheet(QWidget* pParent) : QWizard(pParent) {
    setWindowTitle(QStringLiteral("Zephyra"));
    // Next, not Finish, is the button that leaves every page.
    setButtonLayout(
        {QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::CancelButton});
    setOption(QWizard::HaveNextButtonOnLastPage, true);
    // The list views draw their row icons from the program's small-icon list.
    AttachAppSysImageList(m_shellIcons.GetSystemImageList(true));
    addPage(&m_dlgAddFiles);
    addPage(&m_dlgOutputSettings);
    addPage(&m_dlgOutputPage);
    connect(this, &QWizard::currentIdChanged, this, &CConverterSheet::OnCurrentPageChanged);
}

void CConverterSheet::OnCurrentPageChanged(int nId) {
    if (auto* pPage = qobject_cast<CWizardPage*>(page(nId))) {
        pPage->InitPage();
        pPage->OnSetActive();
    }
}

void CConverterSheet::reject() {
    auto* pPage = qobject_cast<CWizardPage*>(currentPage());
    if (pPage && !pPage->OnQueryCancel())
        return;
    QWizard::reject();
}

void CConverterSheet::setVisible(bool bVisible) {
    if (bVisible && !m_bSized) {
        // The pages' controls sit at fixed places: the window is never
        // smaller than the page it shows. Sized before it first shows, so
        // that it is placed by its real size.
        m_bSized = true;
        if (currentId() == -1)
            restart();
        // Layouts of a window that was never shown are not up to date yet:
        // bring them up to date from the page outwards.
        for (QWidget* pWidget = currentPage(); pWidget; pWidget = pWidget->parentWidget())
            if (pWidget->layout())
                pWidget->layout()->activate();
        // Room for the largest page, not only for the one shown first.
        QSize size = sizeHint();
        const QSize chrome = size - currentPage()->sizeHint();
        for (const int nId : pageIds())
            size = size.expandedTo(page(nId)->sizeHint() + chrome);
        setMinimumSize(size);
        resize(size);
    }
    QWizard::setVisible(bVisible);
}
