#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

// The Set View dialog: the user picks one of the seven looks. The list holds
// the looks in index order, so a look's place in the list is its index; it
// opens with the first look selected, whatever look is in use.
class CDlgSetView : public QDialog {
    Q_OBJECT

public:
    explicit CDlgSetView(QWidget* pParent = nullptr);

    // The look chosen with OK.
    int GetSelectedLook() const { return m_nSelectedLook; }

    QComboBox& GetLookCombo() { return m_comboLook; }

private:
    void OnInitDialog();
    void OnOK();

    QComboBox m_comboLook;
    QPushButton m_btnOK;
    QPushButton m_btnCancel;
    int m_nSelectedLook = 0;
};
