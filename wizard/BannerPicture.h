#pragma once

#include <QSvgRenderer>
#include <QWidget>

// The side banner of the wizard's pages: a picture drawn from a vector image
// to fill its rectangle, keeping its proportions. A click on it is reported.
class CBannerPicture : public QWidget {
    Q_OBJECT

public:
    explicit CBannerPicture(const QString& strImage, QWidget* pParent = nullptr);

    bool IsValid() const { return m_renderer.isValid(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    QSvgRenderer m_renderer;
    bool m_bPressed = false;
};
