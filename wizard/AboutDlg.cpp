/*
 * Builds the About box from fixed template rectangles in dialog units, turned into pixels by a
 * CDialogUnits made from the dialog's font, so the layout scales with that font. Labels and links
 * are centred, and FitText widens them when their text needs more room than the template gives.
 * The three member CHyperLink widgets report a left-button click through clicked(), which is wired
 * to handlers that pass a web address or a mailto: address to Interaction().OpenWithDesktop.
 */
#include "wizard/AboutDlg.h"

#include "convert/Interaction.h"
#include "wizard/DialogUnits.h"
#include "wizard/Pictures.h"
#include "wizard/WizardPage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>

namespace {

// The template's size and its controls, in dialog units.
constexpr int kTemplateCx = 251;
constexpr int kTemplateCy = 199;

struct TemplateRect {
    int x, y, cx, cy;
};
// Worked example with a horizontal base of 7 pixels: the name's x of 87 units becomes 87 * 7 / 4 =
// 152.25, which rounds to 152 pixels.
constexpr TemplateRect kPictureRect{0, 0, 251, 198};
constexpr TemplateRect kNameRect{87, 52, 77, 8};
constexpr TemplateRect kVersionRect{98, 68, 55, 8};
constexpr TemplateRect kNoticeRect{57, 96, 138, 8};
constexpr TemplateRect kWebRect{63, 122, 126, 17};
constexpr TemplateRect kSupportRect{69, 139, 114, 17};
constexpr TemplateRect kSalesRect{71, 157, 109, 17};
constexpr TemplateRect kOkRect{101, 180, 50, 14};

// The links' text colour, chosen for their white background whatever the
// look.
const QColor kLinkColour(0x1a, 0x4f, 0xa0);

// A picture drawn from a vector image to fill its whole rectangle.
class CPicture : public QWidget {
public:
    // The renderer loads the image once, here, and paintEvent only draws it.
    CPicture(const QString& strImage, QWidget* pParent) : QWidget(pParent), m_renderer(strImage) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Stretches the image over the whole widget without keeping its proportions, unlike the
        // banner picture.
        m_renderer.render(&painter, QRectF(rect()));
    }

private:
    QSvgRenderer m_renderer;
};

// A text wider than its template rectangle, as a wider font makes it, grows
// to either side about the same centre rather than being cut.
void FitText(QLabel* pLabel) {
    const int nNeeded = pLabel->sizeHint().width();
    QRect rect = pLabel->geometry();
    if (nNeeded <= rect.width())
        return;
    // The centre is kept doubled so that it stays exact in integers. For x 100 and width 80 it is
    // 280, and a needed width of 100 moves the left edge to (280 - 100) / 2 = 90, so the text
    // spans 90 to 190 about the same centre, 140.
    const int nCentreX2 = 2 * rect.x() + rect.width();
    rect.setWidth(nNeeded);
    rect.moveLeft((nCentreX2 - nNeeded) / 2);
    pLabel->setGeometry(rect);
}

} // namespace

CHyperLink::CHyperLink(QWidget* pParent) : QLabel(pParent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QFont underlined;
    underlined.setUnderline(true);
    setFont(underlined);
}

void CHyperLink::mousePressEvent(QMouseEvent* pEvent) {
    m_bPressed = pEvent->button() == Qt::LeftButton;
    pEvent->accept();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* pEvent) {
    // A click needs the left button both pressed and released over the link, so pressing and then
    // dragging off before releasing emits nothing.
    const bool bClick = m_bPressed && pEvent->button() == Qt::LeftButton &&
                        rect().contains(pEvent->position().toPoint());
    // Disarmed on every release, so a later release without a new press cannot click.
    m_bPressed = false;
    pEvent->accept();
    if (bClick)
        emit clicked();
}

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(QStringLiteral("About Zephyra"));
    // Only a close box is shown, with no minimize or maximize box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    const CDialogUnits units(font());
    const auto place = [&units, this](QWidget* pControl, const TemplateRect& r,
                                      const char* pszName) {
        // Reparenting here also covers the member links, which are built without a parent.
        pControl->setParent(this);
        pControl->setObjectName(QString::fromLatin1(pszName));
        pControl->setGeometry(units.ToPixels(r.x, r.y, r.cx, r.cy));
    };
    const auto label = [&place, this](const QString& strText, const TemplateRect& r,
                                      const char* pszName) {
        auto* pLabel = new QLabel(strText, this);
        pLabel->setTextFormat(Qt::PlainText);
        pLabel->setAlignment(Qt::AlignCenter);
        place(pLabel, r, pszName);
        // Runs after place, because FitText widens the geometry that place has just set.
        FitText(pLabel);
    };

    // Made first, so that every control lies on top of it.
    place(new CPicture(PicturePath(QStringLiteral("about_box")), this), kPictureRect, "picture");
    label(QStringLiteral("Zephyra"), kNameRect, "name");
    label(QStringLiteral("Version 12.06.01"), kVersionRect, "version");
    label(QStringLiteral("\u00A9 Zephyra. All rights reserved."), kNoticeRect, "notice");

    // One row per link ties the member widget, its text, its rectangle and its handler together,
    // so the loop below treats all three links the same way.
    const struct {
        CHyperLink& link;
        QString strText;
        TemplateRect rect;
        const char* pszName;
        void (CAboutDlg::*pHandler)();
    } links[] = {
        {m_linkWeb, WebSite(), kWebRect, "m_linkWeb", &CAboutDlg::OnWebLink},
        {m_linkSupport, SupportMail(), kSupportRect, "m_linkSupport", &CAboutDlg::OnSupportMail},
        {m_linkSales, SalesMail(), kSalesRect, "m_linkSales", &CAboutDlg::OnSalesMail},
    };
    for (const auto& l : links) {
        l.link.setText(l.strText);
        l.link.setAlignment(Qt::AlignCenter);
        place(&l.link, l.rect, l.pszName);
        FitText(&l.link);
        OnCtlColor(l.link);
        // The handler is a pointer to a member of this dialog, so each link's click calls its own
        // handler on this dialog.
        connect(&l.link, &CHyperLink::clicked, this, l.pHandler);
    }

    auto* pOk = new QPushButton(QStringLiteral("OK"), this);
    pOk->setDefault(true);
    place(pOk, kOkRect, "IDOK");
    connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
    pOk->setFocus();

    // The dialog's size also comes from the template and is fixed, so the window cannot be
    // resized.
    setFixedSize(units.ToPixelsX(kTemplateCx), units.ToPixelsY(kTemplateCy));
}

QString CAboutDlg::WebSite() {
    return CWizardPage::ProductWebPage();
}

QString CAboutDlg::SupportMail() {
    return QStringLiteral("support@zephyra.example.org");
}

QString CAboutDlg::SalesMail() {
    return QStringLiteral("sales@zephyra.example.org");
}

void CAboutDlg::OnCtlColor(CHyperLink& link) {
    // Only the roles set here are fixed; the rest follow the look.
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, kLinkColour);
    link.setPalette(palette);
    link.setAutoFillBackground(true);
    // A look with a style sheet polishes palettes away; the link's own
    // sheet keeps its white under every look.
    link.setStyleSheet(
        QStringLiteral("background-color: #ffffff; color: %1;").arg(kLinkColour.name()));
}

void CAboutDlg::OnWebLink() {
    Interaction().OpenWithDesktop(WebSite());
}

void CAboutDlg::OnSupportMail() {
    // The mailto: prefix turns the bare address into a mail URL.
    Interaction().OpenWithDesktop(QStringLiteral("mailto:") + SupportMail());
}

void CAboutDlg::OnSalesMail() {
    Interaction().OpenWithDesktop(QStringLiteral("mailto:") + SalesMail());
}
