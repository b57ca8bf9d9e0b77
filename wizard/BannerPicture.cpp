/*
 * Draws a vector image scaled to fit the widget, with its proportions kept and the image centred,
 * and turns a left press and release inside the widget into clicked().
 */
#include "wizard/BannerPicture.h"

#include <QMouseEvent>
#include <QPainter>

CBannerPicture::CBannerPicture(const QString& strImage, QWidget* pParent)
    : QWidget(pParent), m_renderer(strImage) {
    setCursor(Qt::PointingHandCursor);
}

void CBannerPicture::paintEvent(QPaintEvent*) {
    if (!m_renderer.isValid())
        return;
    QSizeF size = m_renderer.defaultSize();
    // Example: a 100 x 200 image in a 300 x 300 widget scales to 150 x 300 and, once centred,
    // spans x 75 to 225.
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer.render(&painter, target);
}

void CBannerPicture::mousePressEvent(QMouseEvent* pEvent) {
    m_bPressed = pEvent->button() == Qt::LeftButton;
    pEvent->accept();
}

void CBannerPicture::mouseReleaseEvent(QMouseEvent* pEvent) {
    const bool bClick = m_bPressed && pEvent->button() == Qt::LeftButton &&
                        rect().contains(pEvent->position().toPoint());
    m_bPressed = false;
    pEvent->accept();
    if (bClick)
        emit clicked();
}
