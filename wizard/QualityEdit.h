#pragma once

#include <QLineEdit>
#include <QTimer>
#include <QWidget>

// The quality edit of the output settings page: a read-only edit that shows
// the quality word. Every change of its text is reported at once, before the
// change returns (qualityChanged), so that the page can put the word for a
// position that the spin control has just written.
class CQualityEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CQualityEdit(QWidget* pParent = nullptr);

signals:
    // Emitted synchronously after every change of the text.
    void qualityChanged();

private:
    void OnChange();
};

// An up-down control: two arrow buttons, one above the other, that step a
// position within a range, one step per press and one per repeat while an
// arrow is held, never wrapping. With a buddy edit it sits at the buddy's
// right edge (the buddy gives up that width), writes each new position into
// the buddy as decimal text, and the Up and Down keys step it while the buddy
// has the keyboard focus. It takes no focus itself.
class CSpinButtonCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CSpinButtonCtrl(QWidget* pParent = nullptr);

    void SetRange(int nLower, int nUpper);
    // Moves to nPos (kept within the range) and writes it into the buddy.
    void SetPos(int nPos);
    int GetPos() const { return m_nPos; }

    // Makes the edit the buddy: moves this control to the edit's right edge
    // and narrows the edit by this control's width.
    void SetBuddy(QLineEdit* pBuddy);
    QLineEdit* GetBuddy() const { return m_pBuddy; }

    // One step up (+1) or down (-1); at either end of the range nothing
    // changes.
    void Step(int nDirection);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    // +1 for a point in the upper arrow, -1 for the lower one.
    int ArrowAt(QPoint pos) const;
    QRect ArrowRect(int nDirection) const;
    void StopRepeat();
    void OnRepeat();

    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    QLineEdit* m_pBuddy = nullptr;
    // The buddy as the object whose events this control watches; compared
    // without a cast, also while the buddy is being destroyed.
    QObject* m_pBuddyObject = nullptr;
    QMetaObject::Connection m_buddyDestroyed;
    int m_nPressed = 0; // the arrow held down: +1, -1 or 0
    QTimer m_repeat;
};
