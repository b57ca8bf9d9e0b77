/*
 * Draws the button's text as an underlined link inside a small margin and opens the stored address
 * with the desktop on a click. Painting and measuring share one text option, so the tooltip test
 * lays out the same lines that paintEvent draws. event shows the whole text as the tooltip only
 * when that layout overflows the inner rectangle and the button has no tooltip of its own.
 */
#include "convert/FolderLinkButton.h"

#include "convert/Interaction.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextLayout>
#include <QToolTip>

namespace {

// Space kept on every side between the edge and the text; TextRect and sizeHint both use it, so a
// 100 x 20 button lays its text out in 96 x 16.
constexpr int kMargin = 2;

} // namespace

CFolderLinkButton::CFolderLinkButton(QWidget* pParent) : QAbstractButton(pParent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { OnLinkClicked(); });
}

void CFolderLinkButton::SetMultilineText(bool bOn) {
    m_bMultiline = bOn;
    update();
}

bool CFolderLinkButton::OnLinkClicked() {
    if (m_strURL.isEmpty())
        return false;
    return Interaction().OpenWithDesktop(m_strURL);
}

QTextOption CFolderLinkButton::TextOption() const {
    // From the top, level with the label beside it.
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(m_bMultiline ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                    : QTextOption::NoWrap);
    return option;
}

// Height is the sum of the line heights and width is the widest natural line; with NoWrap the
// single line can be wider than the width given, which makes TextFits fail.
QSizeF CFolderLinkButton::TextSize(qreal width) const {
    QTextLayout layout(text(), font());
    layout.setTextOption(TextOption());
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

QRect CFolderLinkButton::TextRect() const {
    return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

bool CFolderLinkButton::TextFits() const {
    const QRect area = TextRect();
    const QSizeF needed = TextSize(area.width());
    return needed.width() <= area.width() && needed.height() <= area.height();
}

// Always one line, even with the multiline option on.
QSize CFolderLinkButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine, QAbstractButton::text());
    return text + QSize(2 * kMargin, 2 * kMargin);
}

void CFolderLinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = painter.font();
    font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   isDown() ? QPalette::LinkVisited : QPalette::Link));
    // The clip stops overflowing text from spilling into the margin.
    painter.setClipRect(TextRect());
    painter.drawText(QRectF(TextRect()), text(), TextOption());
    // Clipping is turned off so that the focus frame, drawn over the whole rectangle, is not cut.
    painter.setClipping(false);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

bool CFolderLinkButton::event(QEvent* pEvent) {
    // Returning true marks the event handled, so the base class shows no tooltip of its own.
    if (pEvent->type() == QEvent::ToolTip && m_bFullTextTooltip && toolTip().isEmpty() &&
        !TextFits()) {
        QToolTip::showText(static_cast<QHelpEvent*>(pEvent)->globalPos(), text(), this);
        return true;
    }
    return QAbstractButton::event(pEvent);
}
