#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;

// A text that acts on a click: drawn in the link colour, underlined, with a
// pointing hand.
class CHyperLink : public QLabel {
    Q_OBJECT

public:
    explicit CHyperLink(QWidget* pParent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    bool m_bPressed = false;
};

// The About box: the product's name and version, a legal notice, links to
// the web site and the support and sales mail addresses, and OK. Laid out
// by its dialog template, in dialog units of its font.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* pParent = nullptr);

    static QString WebSite();
    static QString SupportMail();
    static QString SalesMail();

    // Control identifiers of the template.
    enum : int {
        IDC_PICTURE = 1080,
        IDC_VERSION = 1057,
        IDC_LINK_WEB = 1058,
        IDC_LINK_SUPPORT = 1059,
        IDC_LINK_SALES = 1060,
    };

    CHyperLink& GetWebLink() { return m_linkWeb; }
    CHyperLink& GetSupportLink() { return m_linkSupport; }
    CHyperLink& GetSalesLink() { return m_linkSales; }

    // The clicks on the links: the web site opens with the desktop, the mail
    // links open a new message to their address.
    void OnWebLink();
    void OnSupportMail();
    void OnSalesMail();

private:
    // The links are drawn on white, their text without a background of its
    // own; every other control keeps the colours of the look.
    void OnCtlColor(CHyperLink& link);

    CHyperLink m_linkWeb;
    CHyperLink m_linkSupport;
    CHyperLink m_linkSales;
};
