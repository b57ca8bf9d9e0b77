#pragma once

#include "wizard/QualityEdit.h"
#include "wizard/WizardPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

// One row of the page-size list: the name shown and the page's width and
// height in inches, as the texts that the settings carry and the page
// geometry turns into points.
struct PageSize {
    const char* name;
    const char* width;
    const char* height;
};

// The page sizes in list order. "Envelope B5" and "B5 (ISO)" are the same
// size under two names.
inline constexpr PageSize PageSizeTable[] = {
    {"Letter", "8.5", "11"},          {"Legal", "8.5", "14"},
    {"Executive", "7.25", "10.5"},    {"A4", "8.27", "11.69"},
    {"A5", "5.83", "8.27"},           {"Envelope #10", "4.12", "9.5"},
    {"Envelope #DL", "4.33", "8.66"}, {"Envelope C5", "6.38", "9.02"},
    {"Envelope B5", "6.93", "9.84"},  {"Envelope Monarch", "3.87", "7.5"},
    {"B5 (JIS)", "7.17", "10.12"},    {"B5 (ISO)", "6.93", "9.84"},
    {"A6", "4.13", "5.83"},           {"Double Post Card", "5.83", "7.87"},
    {"Post Card", "3.94", "5.83"},    {"8.5 x 13", "8.5", "13"},
    {"16k", "7.75", "10.75"},
};

// The second page of the wizard: how every image is laid out on its PDF
// page, the page size, the document information, the JPEG quality and
// whether one PDF is written per image or one for all. Every choice lives in
// the page's controls until Next, which checks the typed numbers and writes
// the choices into the sheet's settings.
class CDlgOutputSettings : public CWizardPage {
    Q_OBJECT

public:
    explicit CDlgOutputSettings(QWidget* pParent = nullptr);

    bool OnSetActive() override;
    bool OnQueryCancel() override;
    int OnWizardNext() override;

    // The handlers of the check box, the layout radios and the lists. Each
    // enables or disables the controls it concerns and changes no choice.
    void OnUseDefaultSettings();
    void OnStretchImage();
    void OnUserDefined();
    void OnBestFit();
    void OnSelchangeFitChoice();
    void OnSelchangePageSize();
    void OnSelchangeHeight();
    void OnSelchangeWidth();
    // A change of the quality edit's text: a position that the spin wrote
    // ("0", "1", "2") becomes its word.
    void OnQualityChanged();

protected:
    void OnInitDialog() override;
    // Keeps typed characters other than digits out of the number edits.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // The page-size list, its x and y edits and the two position lists:
    // what does not apply when each page takes the image's own size.
    void EnablePlacement(bool bEnable);

    CSpinButtonCtrl m_spinQuality;
    QRadioButton m_btnStretch;
    QRadioButton m_btnUserDefined;
    QRadioButton m_btnBestFit;
    CQualityEdit m_editQuality;
    QLineEdit m_editPageHeight;
    QLineEdit m_editPageWidth;
    QLineEdit m_editCustomWidth;
    QLineEdit m_editCustomHeight;
    QLineEdit m_editTitle;
    QLineEdit m_editSubject;
    QLineEdit m_editAuthor;
    QLineEdit m_editStretch;
    QComboBox m_cmbWidth;
    QComboBox m_cmbHeight;
    QComboBox m_cmbPageSize;
    QComboBox m_cmbVertPos;
    QComboBox m_cmbHorzPos;
    QComboBox m_cmbFitChoice;
    QRadioButton m_btnSinglePdf;
    QRadioButton m_btnIndividualPdf;
    QCheckBox m_btnUseDefault;
    // The two radio groups: the layout radios and the output radios.
    QButtonGroup m_groupLayout;
    QButtonGroup m_groupOutput;
};
