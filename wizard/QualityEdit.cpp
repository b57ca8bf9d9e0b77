/*
 * Implements the quality edit, which reports each text change as qualityChanged, and the up-down
 * control. The control keeps one position inside its range. A mouse press on either half, each
 * timer repeat while that arrow is held, and the Up and Down keys caught from the buddy edit all
 * move it through Step, which writes the new position into the buddy through SetPos. The buddy is
 * kept in two pointers that are cleared when it is destroyed. Releasing the button or disabling
 * the control stops the repeat.
 */
#include "wizard/QualityEdit.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

CQualityEdit::CQualityEdit(QWidget* pParent) : QLineEdit(pParent) {
    connect(this, &QLineEdit::textChanged, this, &CQualityEdit::OnChange);
}

void CQualityEdit::OnChange() {
    emit qualityChanged();
}

namespace {

// A held arrow steps again after this delay, then at this interval.
constexpr int kRepeatDelayMs = 300;
constexpr int kRepeatIntervalMs = 100;

} // namespace

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* pParent) : QWidget(pParent) {
    setFocusPolicy(Qt::NoFocus);
    m_repeat.setSingleShot(false);
    connect(&m_repeat, &QTimer::timeout, this, &CSpinButtonCtrl::OnRepeat);
}

// Bounds given in either order are sorted first, so SetRange(10, 1) gives 1..10. The position is
// clamped but not written to the buddy.
void CSpinButtonCtrl::SetRange(int nLower, int nUpper) {
    m_nLower = std::min(nLower, nUpper);
    m_nUpper = std::max(nLower, nUpper);
    m_nPos = std::clamp(m_nPos, m_nLower, m_nUpper);
}

void CSpinButtonCtrl::SetPos(int nPos) {
    m_nPos = std::clamp(nPos, m_nLower, m_nUpper);
    if (m_pBuddy)
        m_pBuddy->setText(QString::number(m_nPos));
}

void CSpinButtonCtrl::SetBuddy(QLineEdit* pBuddy) {
    if (m_pBuddy) {
        m_pBuddy->removeEventFilter(this);
        // Drops the old buddy's destroyed hook, so that its death later cannot clear the pointers
        // to the new buddy.
        disconnect(m_buddyDestroyed);
    }
    m_pBuddy = pBuddy;
    m_pBuddyObject = pBuddy;
    if (!pBuddy)
        return;
    pBuddy->installEventFilter(this);
    m_buddyDestroyed = connect(pBuddy, &QObject::destroyed, this, [this] {
        m_pBuddy = nullptr;
        m_pBuddyObject = nullptr;
    });
    // Geometry moves only when both share a parent. For example, a buddy 100 wide at x=10 and a
    // control 16 wide leave the buddy 84 wide, with the control at x=94.
    if (pBuddy->parentWidget() == parentWidget()) {
        QRect buddy = pBuddy->geometry();
        const int nWidth = std::min(width(), buddy.width());
        buddy.setWidth(buddy.width() - nWidth);
        pBuddy->setGeometry(buddy);
        setGeometry(buddy.right() + 1, buddy.top(), nWidth, buddy.height());
    }
}

void CSpinButtonCtrl::Step(int nDirection) {
    const int nNew = std::clamp(m_nPos + nDirection, m_nLower, m_nUpper);
    // At either end of the range nothing is written to the buddy.
    if (nNew == m_nPos)
        return;
    SetPos(nNew);
}

QSize CSpinButtonCtrl::sizeHint() const {
    const int nExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {nExtent, 2 * nExtent};
}

bool CSpinButtonCtrl::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == m_pBuddyObject && pEvent->type() == QEvent::KeyPress && isEnabled()) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // Arrows with Shift, Ctrl and the like reach the edit unchanged. Returning true keeps a
        // handled arrow from reaching the edit.
        if (pKey->modifiers() == Qt::NoModifier || pKey->modifiers() == Qt::KeypadModifier) {
            if (pKey->key() == Qt::Key_Up) {
                Step(+1);
                return true;
            }
            if (pKey->key() == Qt::Key_Down) {
                Step(-1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

QRect CSpinButtonCtrl::ArrowRect(int nDirection) const {
    // An odd height gives the extra pixel to the lower arrow: at height 21 the upper arrow is rows
    // 0..9, which matches ArrowAt's y < 10 test.
    const int nUpperHeight = height() / 2;
    return nDirection > 0 ? QRect(0, 0, width(), nUpperHeight)
                          : QRect(0, nUpperHeight, width(), height() - nUpperHeight);
}

int CSpinButtonCtrl::ArrowAt(QPoint pos) const {
    if (!rect().contains(pos))
        return 0;
    return pos.y() < height() / 2 ? +1 : -1;
}

void CSpinButtonCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const int nDirection : {+1, -1}) {
        QStyleOptionButton panel;
        panel.initFrom(this);
        panel.rect = ArrowRect(nDirection);
        // Focus and hover states are dropped so both halves draw as plain raised or sunken bevels.
        panel.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        panel.state |= m_nPressed == nDirection ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &panel, &painter, this);

        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        // The inset is a fifth of the shorter side and at least 1: a 16x10 half gives a 12x6
        // arrow.
        const int nMargin = std::max(1, std::min(panel.rect.width(), panel.rect.height()) / 5);
        arrow.rect = panel.rect.adjusted(nMargin, nMargin, -nMargin, -nMargin);
        if (m_nPressed == nDirection)
            arrow.rect.translate(1, 1);
        style()->drawPrimitive(nDirection > 0 ? QStyle::PE_IndicatorArrowUp
                                              : QStyle::PE_IndicatorArrowDown,
                               &arrow, &painter, this);
    }
}

void CSpinButtonCtrl::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(pEvent);
        return;
    }
    pEvent->accept();
    m_nPressed = ArrowAt(pEvent->position().toPoint());
    if (m_nPressed == 0)
        return;
    update();
    Step(m_nPressed);
    // The first repeat comes after 300 ms; OnRepeat then shortens the interval to 100 ms.
    m_repeat.start(kRepeatDelayMs);
}

void CSpinButtonCtrl::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton)
        StopRepeat();
    pEvent->accept();
}

void CSpinButtonCtrl::changeEvent(QEvent* pEvent) {
    // Disabling the control while an arrow is held would otherwise leave the timer running.
    if (pEvent->type() == QEvent::EnabledChange && !isEnabled())
        StopRepeat();
    QWidget::changeEvent(pEvent);
}

void CSpinButtonCtrl::StopRepeat() {
    m_repeat.stop();
    if (m_nPressed != 0) {
        m_nPressed = 0;
        update();
    }
}

void CSpinButtonCtrl::OnRepeat() {
    // Every repeat moves by one, however long the arrow is held.
    m_repeat.setInterval(kRepeatIntervalMs);
    // The timer runs until release, but it steps only while the cursor is over the pressed arrow,
    // so stepping pauses when the cursor slides off and resumes when it comes back.
    if (m_nPressed != 0 && ArrowAt(mapFromGlobal(QCursor::pos())) == m_nPressed)
        Step(m_nPressed);
}
