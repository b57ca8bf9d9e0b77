#pragma once

#include <QAbstractButton>
#include <QTextOption>

// A button drawn as a link that holds an address (here the run folder) and
// opens it with the desktop when clicked. Its text may wrap over several
// lines, and when the text is wider than the button the whole text can show
// as its tooltip.
class CFolderLinkButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit CFolderLinkButton(QWidget* pParent = nullptr);

    void SetURL(const QString& strURL) { m_strURL = strURL; }
    QString GetURL() const { return m_strURL; }

    // With this option, a text wider than the button shows whole as the
    // tooltip when the button has no tooltip of its own.
    void SetFullTextTooltip(bool bOn) { m_bFullTextTooltip = bOn; }
    // With this option the text wraps over as many lines as it needs, at
    // blanks where it can and anywhere else where it must.
    void SetMultilineText(bool bOn);

    // A click: asks the desktop to open the address. True when it did; a
    // failure is not reported.
    bool OnLinkClicked();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    bool event(QEvent* pEvent) override;

private:
    QTextOption TextOption() const;
    // The size the text takes laid out within the width.
    QSizeF TextSize(qreal width) const;
    QRect TextRect() const;
    bool TextFits() const;

    QString m_strURL;
    bool m_bFullTextTooltip = false;
    bool m_bMultiline = false;
};
