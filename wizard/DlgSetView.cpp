#include "wizard/DlgSetView.h"

#include "wizard/DialogUnits.h"
#include "wizard/Looks.h"

namespace {

// The dialog's template, in dialog units.
constexpr int kTemplateWidth = 269;
constexpr int kTemplateHeight = 87;
struct TemplateRect {
    int x, y, cx, cy;
};
// The list's rectangle includes its drop-down part; the closed list is as
// high as its font needs.
constexpr TemplateRect kLookRect{31, 23, 208, 30};
constexpr TemplateRect kOKRect{78, 60, 50, 14};
constexpr TemplateRect kCancelRect{141, 60, 50, 14};

} // namespace

CDlgSetView::CDlgSetView(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("CDlgSetView"));
    setWindowTitle(QStringLiteral("Set View"));

    const CDialogUnits units(font());
    const auto place = [&units, this](QWidget* pControl, const TemplateRect& r, const char* name) {
        pControl->setObjectName(QString::fromLatin1(name));
        pControl->setParent(this);
        pControl->setGeometry(units.ToPixels(r.x, r.y, r.cx, r.cy));
    };
    // In template order, which is also the tab order.
    place(&m_comboLook, kLookRect, "m_comboLook");
    place(&m_btnOK, kOKRect, "m_btnOK");
    place(&m_btnCancel, kCancelRect, "m_btnCancel");
    m_comboLook.resize(m_comboLook.width(), m_comboLook.sizeHint().height());
    setTabOrder(&m_comboLook, &m_btnOK);
    setTabOrder(&m_btnOK, &m_btnCancel);
    setFixedSize(units.ToPixelsX(kTemplateWidth), units.ToPixelsY(kTemplateHeight));

    m_btnOK.setText(QStringLiteral("OK"));
    m_btnOK.setDefault(true);
    m_btnCancel.setText(QStringLiteral("Cancel"));
    connect(&m_btnOK, &QPushButton::clicked, this, &CDlgSetView::OnOK);
    connect(&m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    OnInitDialog();
}

void CDlgSetView::OnInitDialog() {
    // Each name goes in at the place of its look, so that a place in the
    // list is a look's index.
    for (int nLook = 0; nLook < kLookCount; ++nLook)
        m_comboLook.insertItem(nLook, QString::fromLatin1(Looks()[nLook].pszName));
    // The first look, whatever look is in use.
    m_comboLook.setCurrentIndex(0);
    m_comboLook.setFocus();
}

void CDlgSetView::OnOK() {
    m_nSelectedLook = m_comboLook.currentIndex();
    accept();
}
