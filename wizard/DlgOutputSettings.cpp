/*
 * Lets the user choose how each image is placed on a PDF page, the page size, the position, the
 * document details, the quality and whether one or several PDFs are made. The constructor places
 * the controls from template rectangles, sets the tab order, groups the radios and filters the
 * numeric edits; OnInitDialog then fills the lists and sets the defaults. The radio, list and Use
 * Default handlers keep the dependent controls enabled or disabled to match. OnWizardNext reads
 * the controls, checks the typed numbers through ReadNumber and writes the choices into the
 * sheet's settings holder, or into a scratch holder when the page has no sheet.
 */
#include "wizard/DlgOutputSettings.h"

#include "convert/Interaction.h"
#include "wizard/BannerPicture.h"
#include "wizard/ConverterSheet.h"
#include "wizard/Pictures.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QWizard>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iterator>

namespace {

// The notices of Next. The stretch notice ends in six blanks, as it always
// has; the width and height notices end in none.
const QString kStretchNotice = QStringLiteral("Please insert Stretch value from 1 to 300      ");
const QString kWidthNotice = QStringLiteral("Please enter a valid Width between 1 to 999");
const QString kHeightNotice = QStringLiteral("Please enter a valid Height between 1 to 999");

// The quality words by the spin's position.
const QString kQualityWords[] = {QStringLiteral("Best"), QStringLiteral("Medium"),
                                 QStringLiteral("Low")};

// Control rectangles of the page's template, in dialog units.
struct TemplateRect {
    int x, y, cx, cy;
};
// The page's size in the same dialog units as the control rectangles; the constructor hands it to
// SetTemplateSize.
constexpr int kTemplateWidth = 525;
constexpr int kTemplateHeight = 275;
// A drop-down list's rectangle in the template includes its open list; the
// closed list is as high as an edit, or as its style needs.
constexpr int kClosedListHeight = 12;

// Reads a number as the C library's atoi does: blanks skipped, an optional
// sign, then decimal digits up to the first other character; no digits read
// as 0. A value beyond the range of int is held at its end.
int ReadNumber(const QString& str) {
    // These six are the characters that isspace accepts in the C locale, so leading blanks are
    // skipped as atoi skips them.
    const auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    qsizetype i = 0;
    const qsizetype n = str.size();
    while (i < n && isBlank(str[i]))
        ++i;
    bool bNegative = false;
    if (i < n && (str[i] == u'+' || str[i] == u'-')) {
        bNegative = str[i] == u'-';
        ++i;
    }
    // The value is built in long long and held at INT_MAX + 1 after each digit, so a long run of
    // digits cannot overflow. For example, "99999999999" stops at 2147483648 and is clamped to
    // INT_MAX, while "-2147483648" keeps 2147483648 and negates to INT_MIN exactly.
    long long nValue = 0;
    for (; i < n && str[i] >= u'0' && str[i] <= u'9'; ++i) {
        nValue = nValue * 10 + (str[i].unicode() - u'0');
        if (nValue > static_cast<long long>(INT_MAX) + 1)
            nValue = static_cast<long long>(INT_MAX) + 1;
    }
    if (bNegative)
        nValue = -nValue;
    // For example, "  +42abc" reads 42, "abc" reads 0 and "-7" reads -7.
    return static_cast<int>(std::clamp<long long>(nValue, INT_MIN, INT_MAX));
}

} // namespace

CDlgOutputSettings::CDlgOutputSettings(QWidget* pParent) : CWizardPage(pParent) {
    setObjectName(QStringLiteral("CDlgOutputSettings"));
    SetTemplateSize(kTemplateWidth, kTemplateHeight);

    m_btnBestFit.setText(QStringLiteral("Best &Fit"));
    m_btnStretch.setText(QStringLiteral("Stretch I&mage"));
    m_btnUserDefined.setText(QStringLiteral("Use&r Defined"));
    m_btnIndividualPdf.setText(QStringLiteral("Make &Individual PDF File(s)"));
    m_btnSinglePdf.setText(QStringLiteral("Make &Single PDF File"));
    m_btnUseDefault.setText(QStringLiteral("&Use Default Settings"));

    // A label's buddy takes the focus when the label's & shortcut is pressed, so "&Width" moves
    // the focus to the width list.
    const auto group = [](const char* text) { return new QGroupBox(QString::fromLatin1(text)); };
    const auto label = [](const char* text, QWidget* pBuddy = nullptr) {
        auto* pLabel = new QLabel(QString::fromLatin1(text));
        pLabel->setBuddy(pBuddy);
        return pLabel;
    };
    // The outer frame comes last in the table; because every frame is lowered in table order, this
    // one ends up beneath all the others.
    QGroupBox* const pOutputGroup = group("Output Settings");
    pOutputGroup->setAlignment(Qt::AlignHCenter);
    auto* pBanner = new CBannerPicture(PicturePath(QStringLiteral("banner")));
    pBanner->setObjectName(QStringLiteral("banner"));

    // Only member controls get an object name; frames, labels and the banner stay unnamed.
    const struct {
        QWidget* pControl;
        TemplateRect r;
        const char* name;
    } controls[] = {
        // In template order, which is also the tab order.
        {group("Image"), {140, 16, 198, 216}, nullptr},
        {group("Dimension"), {153, 28, 178, 132}, nullptr},
        {&m_btnBestFit, {157, 43, 39, 10}, "m_btnBestFit"},
        {&m_btnStretch, {157, 70, 59, 10}, "m_btnStretch"},
        {&m_btnUserDefined, {157, 98, 57, 10}, "m_btnUserDefined"},
        {&m_cmbFitChoice, {210, 42, 113, 30}, "m_cmbFitChoice"},
        {&m_editStretch, {169, 81, 40, 12}, "m_editStretch"},
        {label("% size on page"), {220, 83, 48, 8}, nullptr},
        {label("&Width", &m_cmbWidth), {169, 113, 20, 8}, nullptr},
        {label("H&eight", &m_cmbHeight), {169, 131, 22, 8}, nullptr},
        {&m_cmbWidth, {198, 111, 79, 30}, "m_cmbWidth"},
        {&m_cmbHeight, {198, 129, 79, 30}, "m_cmbHeight"},
        {&m_editCustomWidth, {283, 111, 40, 12}, "m_editCustomWidth"},
        {&m_editCustomHeight, {283, 129, 40, 12}, "m_editCustomHeight"},
        {group("Position"), {153, 167, 178, 57}, nullptr},
        {label("&Vertical", &m_cmbVertPos), {169, 184, 24, 8}, nullptr},
        {&m_cmbVertPos, {231, 181, 92, 31}, "m_cmbVertPos"},
        {label("Hori&zontal", &m_cmbHorzPos), {169, 206, 32, 8}, nullptr},
        {&m_cmbHorzPos, {231, 204, 92, 36}, "m_cmbHorzPos"},
        {group("PDF"), {344, 16, 171, 216}, nullptr},
        {label("&Page Size", &m_cmbPageSize), {359, 35, 33, 8}, nullptr},
        {&m_cmbPageSize, {408, 32, 92, 30}, "m_cmbPageSize"},
        {label("x"), {359, 55, 8, 8}, nullptr},
        {&m_editPageWidth, {377, 52, 40, 12}, "m_editPageWidth"},
        {label("y"), {440, 55, 8, 8}, nullptr},
        {&m_editPageHeight, {460, 52, 40, 12}, "m_editPageHeight"},
        {group("Additional Info"), {352, 77, 156, 83}, nullptr},
        {label("&Title", &m_editTitle), {365, 95, 14, 8}, nullptr},
        {&m_editTitle, {400, 91, 100, 12}, "m_editTitle"},
        {label("&Author", &m_editAuthor), {365, 117, 22, 8}, nullptr},
        {&m_editAuthor, {400, 114, 100, 12}, "m_editAuthor"},
        {label("Sub&ject", &m_editSubject), {365, 139, 25, 8}, nullptr},
        {&m_editSubject, {400, 137, 100, 12}, "m_editSubject"},
        {group("Additional Settings"), {352, 167, 156, 57}, nullptr},
        {&m_btnIndividualPdf, {362, 184, 100, 10}, "m_btnIndividualPdf"},
        {&m_btnSinglePdf, {362, 206, 100, 10}, "m_btnSinglePdf"},
        {label("&Quality", &m_editQuality), {169, 238, 22, 8}, nullptr},
        {&m_editQuality, {205, 236, 92, 12}, "m_editQuality"},
        {&m_spinQuality, {298, 236, 11, 12}, "m_spinQuality"},
        {&m_btnUseDefault, {154, 263, 81, 11}, "m_btnUseDefault"},
        {pBanner, {7, 0, 109, 193}, nullptr},
        {pOutputGroup, {132, 5, 391, 251}, nullptr},
    };
    // pPrevious holds the last control that takes tab focus, so frames and controls without tab
    // focus, such as plain labels, are left out of the tab chain rather than breaking it.
    QWidget* pPrevious = nullptr;
    for (const auto& c : controls) {
        if (c.name)
            c.pControl->setObjectName(QString::fromLatin1(c.name));
        // A drop-down list's template height includes its open list, so a closed list is given
        // kClosedListHeight in place of the table's height.
        const bool bList = qobject_cast<QComboBox*>(c.pControl) != nullptr;
        // A closed list, a label or a button grows where its text needs it.
        PlaceControl(c.pControl, c.r.x, c.r.y, c.r.cx, bList ? kClosedListHeight : c.r.cy);
        if (qobject_cast<QGroupBox*>(c.pControl)) {
            // Frames lie beneath the controls they hold and let clicks through.
            c.pControl->setAttribute(Qt::WA_TransparentForMouseEvents);
            c.pControl->lower();
            continue;
        }
        // Labels and other controls without Qt::TabFocus are placed but skipped when the tab chain
        // is built.
        if (!(c.pControl->focusPolicy() & Qt::TabFocus))
            continue;
        if (pPrevious)
            setTabOrder(pPrevious, c.pControl);
        pPrevious = c.pControl;
    }

    // The three layout radios share one group and the two output radios another, so each set is
    // checked independently of the other.
    for (QAbstractButton* pRadio : {&m_btnBestFit, &m_btnStretch, &m_btnUserDefined})
        m_groupLayout.addButton(pRadio);
    for (QAbstractButton* pRadio : {&m_btnIndividualPdf, &m_btnSinglePdf})
        m_groupOutput.addButton(pRadio);

    // The event filter drops typed non-digits in these three edits; the digits-only hint asks an
    // input method for a numeric keyboard.
    for (QLineEdit* pEdit : {&m_editStretch, &m_editCustomWidth, &m_editCustomHeight}) {
        pEdit->installEventFilter(this);
        pEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    // These edits are only filled by the code: the page size from the table, the quality word from
    // the spin.
    for (QLineEdit* pEdit :
         std::initializer_list<QLineEdit*>{&m_editPageWidth, &m_editPageHeight, &m_editQuality})
        pEdit->setReadOnly(true);

    // The message map.
    connect(&m_btnUseDefault, &QAbstractButton::clicked, this,
            &CDlgOutputSettings::OnUseDefaultSettings);
    connect(&m_btnStretch, &QAbstractButton::clicked, this, &CDlgOutputSettings::OnStretchImage);
    connect(&m_btnUserDefined, &QAbstractButton::clicked, this, &CDlgOutputSettings::OnUserDefined);
    connect(&m_btnBestFit, &QAbstractButton::clicked, this, &CDlgOutputSettings::OnBestFit);
    connect(&m_cmbFitChoice, &QComboBox::activated, this,
            &CDlgOutputSettings::OnSelchangeFitChoice);
    connect(&m_cmbPageSize, &QComboBox::activated, this, &CDlgOutputSettings::OnSelchangePageSize);
    connect(&m_cmbHeight, &QComboBox::activated, this, &CDlgOutputSettings::OnSelchangeHeight);
    connect(&m_cmbWidth, &QComboBox::activated, this, &CDlgOutputSettings::OnSelchangeWidth);
    // A direct connection makes OnQualityChanged run inside the setText that caused it, so its
    // second, non-matching pass happens right away.
    connect(&m_editQuality, &CQualityEdit::qualityChanged, this,
            &CDlgOutputSettings::OnQualityChanged, Qt::DirectConnection);
    connect(pBanner, &CBannerPicture::clicked, this, [] { OnBannerClicked(); });
}

// Starts the page with Best Fit checked, so only the fit-choice list of the dimension controls is
// active and placement is on; the stretch value defaults to 100.
void CDlgOutputSettings::OnInitDialog() {
    m_btnUseDefault.setChecked(false);
    m_btnBestFit.setChecked(true);

    m_cmbFitChoice.addItems({QStringLiteral("Best Fit"), QStringLiteral("Portrait"),
                             QStringLiteral("Landscape"), QStringLiteral("Auto")});
    m_cmbFitChoice.setCurrentIndex(0);

    // The same controls that OnBestFit disables, to match the Best Fit radio that starts checked.
    for (QWidget* pControl : std::initializer_list<QWidget*>{
             &m_editStretch, &m_cmbWidth, &m_editCustomWidth, &m_cmbHeight, &m_editCustomHeight})
        pControl->setEnabled(false);

    // Three characters cap any typed or pasted number at 999; the 1 to 300 range of the stretch is
    // still checked at Next.
    m_editStretch.setMaxLength(3);
    m_editStretch.setText(QStringLiteral("100"));

    m_editCustomWidth.setMaxLength(3);
    m_cmbWidth.addItems(
        {QStringLiteral("Default Width"), QStringLiteral("Page Width"), QStringLiteral("Custom")});
    m_cmbWidth.setCurrentIndex(0);

    m_editCustomHeight.setMaxLength(3);
    m_cmbHeight.addItems({QStringLiteral("Default Height"), QStringLiteral("Page Height"),
                          QStringLiteral("Custom")});
    m_cmbHeight.setCurrentIndex(0);

    m_cmbVertPos.addItems(
        {QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")});
    m_cmbVertPos.setCurrentIndex(0);
    m_cmbHorzPos.addItems(
        {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    m_cmbHorzPos.setCurrentIndex(0);

    for (const PageSize& size : PageSizeTable)
        m_cmbPageSize.addItem(QString::fromLatin1(size.name));
    // The fourth row is selected, and the width and height edits are written directly rather than
    // read from PageSizeTable through OnSelchangePageSize.
    m_cmbPageSize.setCurrentIndex(3);
    m_editPageWidth.setText(QStringLiteral("8.27"));
    m_editPageHeight.setText(QStringLiteral("11.69"));

    m_btnIndividualPdf.setChecked(true);

    // Every step moves by one, also while an arrow is held down.
    m_spinQuality.SetRange(0, 2);
    // The spin starts at position 1, and the matching word is written to the edit directly because
    // the edit is read-only.
    m_spinQuality.SetBuddy(&m_editQuality);
    m_spinQuality.SetPos(1);
    m_editQuality.setText(kQualityWords[1]);

    // Caps the title, author and subject at 255 characters each.
    for (QLineEdit* pEdit : {&m_editTitle, &m_editAuthor, &m_editSubject})
        pEdit->setMaxLength(255);

    m_btnBestFit.setToolTip(QStringLiteral(
        "Arranges the Image with the Best Fit Option according to the PDF Page Size"));
    m_btnStretch.setToolTip(QStringLiteral("Stretches the Images on both, X and Y Axis"));
    m_btnUserDefined.setToolTip(
        QStringLiteral("Arranges the Image in PDF according to the dimensions specified"));
    m_btnUseDefault.setToolTip(QStringLiteral("Use Default Settings to create PDF"));
    m_btnIndividualPdf.setToolTip(QStringLiteral("Makes Individual PDF Files for each Image"));
    m_btnSinglePdf.setToolTip(QStringLiteral(
        "Makes Single PDF File with Images inserted according to the previous list"));
}

// Installed on the stretch and the two custom size edits only. A key carrying Ctrl, Alt or Meta
// passes, so copy, paste and select shortcuts still work; a key with empty or non-printable text,
// such as Backspace or an arrow, also passes. Typing 'a' is swallowed by returning true, while '7'
// reaches the edit.
bool CDlgOutputSettings::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pEvent->type() == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        const QString strText = pKey->text();
        const bool bCommand =
            pKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // A typed character other than a digit goes nowhere; pasted text is
        // taken as it is and checked at Next.
        if (!bCommand && !strText.isEmpty() && strText.at(0).isPrint() &&
            !(strText.at(0) >= u'0' && strText.at(0) <= u'9'))
            return true;
    }
    return CWizardPage::eventFilter(pWatched, pEvent);
}

// Turns the page size list, its two edits and both position lists on or off together.
void CDlgOutputSettings::EnablePlacement(bool bEnable) {
    for (QWidget* pControl : std::initializer_list<QWidget*>{
             &m_cmbPageSize, &m_editPageWidth, &m_editPageHeight, &m_cmbVertPos, &m_cmbHorzPos})
        pControl->setEnabled(bEnable);
}

// Index 3 of the fit-choice list is "Auto", for which placement is turned off; any other choice
// turns it on.
void CDlgOutputSettings::OnBestFit() {
    m_cmbFitChoice.setEnabled(true);
    for (QWidget* pControl : std::initializer_list<QWidget*>{
             &m_editStretch, &m_cmbWidth, &m_editCustomWidth, &m_cmbHeight, &m_editCustomHeight})
        pControl->setEnabled(false);
    EnablePlacement(m_cmbFitChoice.currentIndex() != 3);
}

void CDlgOutputSettings::OnStretchImage() {
    m_editStretch.setEnabled(true);
    for (QWidget* pControl : std::initializer_list<QWidget*>{
             &m_cmbFitChoice, &m_cmbWidth, &m_editCustomWidth, &m_cmbHeight, &m_editCustomHeight})
        pControl->setEnabled(false);
    EnablePlacement(true);
}

// A custom size edit is active only while its list shows "Custom", at index 2.
void CDlgOutputSettings::OnUserDefined() {
    m_cmbWidth.setEnabled(true);
    m_cmbHeight.setEnabled(true);
    m_editStretch.setEnabled(false);
    m_cmbFitChoice.setEnabled(false);
    m_editCustomWidth.setEnabled(m_cmbWidth.currentIndex() == 2);
    m_editCustomHeight.setEnabled(m_cmbHeight.currentIndex() == 2);
    EnablePlacement(true);
}

void CDlgOutputSettings::OnSelchangeFitChoice() {
    EnablePlacement(m_cmbFitChoice.currentIndex() != 3);
}

void CDlgOutputSettings::OnSelchangeWidth() {
    m_editCustomWidth.setEnabled(m_cmbWidth.currentIndex() == 2);
}

void CDlgOutputSettings::OnSelchangeHeight() {
    m_editCustomHeight.setEnabled(m_cmbHeight.currentIndex() == 2);
}

// While checked, every layout, size, placement, information and quality control is disabled; only
// the output radios and this box stay usable. When unchecked, the always-present controls come
// back, and the checked layout radio's handler restores the dependent controls. Should no radio be
// checked, those dependent controls stay disabled.
void CDlgOutputSettings::OnUseDefaultSettings() {
    QWidget* const alwaysWith[] = {&m_btnBestFit,  &m_btnStretch, &m_btnUserDefined,
                                   &m_editTitle,   &m_editAuthor, &m_editSubject,
                                   &m_editQuality, &m_spinQuality};
    if (m_btnUseDefault.isChecked()) {
        for (QWidget* pControl : alwaysWith)
            pControl->setEnabled(false);
        for (QWidget* pControl :
             std::initializer_list<QWidget*>{&m_cmbFitChoice, &m_editStretch, &m_cmbWidth,
                                             &m_cmbHeight, &m_editCustomWidth, &m_editCustomHeight})
            pControl->setEnabled(false);
        EnablePlacement(false);
        return;
    }
    for (QWidget* pControl : alwaysWith)
        pControl->setEnabled(true);
    if (m_btnBestFit.isChecked())
        OnBestFit();
    else if (m_btnStretch.isChecked())
        OnStretchImage();
    else if (m_btnUserDefined.isChecked())
        OnUserDefined();
}

void CDlgOutputSettings::OnSelchangePageSize() {
    const int nIndex = m_cmbPageSize.currentIndex();
    // A list with no selection gives -1, so nothing is read from the table.
    if (nIndex < 0 || nIndex >= static_cast<int>(std::size(PageSizeTable)))
        return;
    m_editPageWidth.setText(QString::fromLatin1(PageSizeTable[nIndex].width));
    m_editPageHeight.setText(QString::fromLatin1(PageSizeTable[nIndex].height));
}

// The spin writes its position as a digit into the read-only edit, and this replaces the digit
// with its word. For example, "2" becomes "Low". Only positions 0 to 2 are tested, matching the
// spin's range.
void CDlgOutputSettings::OnQualityChanged() {
    // The whole text is selected after every change, as after a step of the
    // arrow keys; an edit without the focus shows no selection.
    if (m_editQuality.hasFocus())
        m_editQuality.selectAll();
    const QString strText = m_editQuality.text();
    for (int nPos = 0; nPos < 3; ++nPos) {
        if (strText == QString::number(nPos)) {
            // Replaces the whole text; this change comes back here once more
            // and then matches no position.
            m_editQuality.setText(kQualityWords[nPos]);
            return;
        }
    }
}

// Runs each time the page is shown: it enables Back and Next and clears the title, author and
// subject, so text entered before going back is not kept.
bool CDlgOutputSettings::OnSetActive() {
    if (QWizard* pSheet = wizard()) {
        pSheet->button(QWizard::BackButton)->setEnabled(true);
        pSheet->button(QWizard::NextButton)->setEnabled(true);
        pSheet->setButtonText(QWizard::NextButton, QStringLiteral("&Next >"));
        pSheet->button(QWizard::BackButton)->show();
        pSheet->setWindowTitle(QStringLiteral("Zephyra"));
    }
    m_editTitle.clear();
    m_editAuthor.clear();
    m_editSubject.clear();
    return CWizardPage::OnSetActive();
}

bool CDlgOutputSettings::OnQueryCancel() {
    return QueryExit();
}

// Returns -1 after a notice, keeping the user on the page, and 0 otherwise. Values set before a
// failed check stay in the holder; for example, layout mode 2 is already stored when the stretch
// notice appears. With Use Default checked, only that flag and the individual-PDF choice are
// written.
int CDlgOutputSettings::OnWizardNext() {
    CSettingsHolder scratch;
    CSettingsHolder& settings = GetSheet() ? static_cast<CSettingsHolder&>(*GetSheet()) : scratch;

    if (m_btnUseDefault.isChecked()) {
        settings.SetUseDefault(true);
    } else {
        settings.SetUseDefault(false);
        if (m_btnBestFit.isChecked()) {
            settings.SetLayoutMode(1);
            settings.SetFitChoice(m_cmbFitChoice.currentIndex());
        } else if (m_btnStretch.isChecked()) {
            settings.SetLayoutMode(2);
            // An empty edit reads as 0 and fails the check; "150%" reads as 150 and passes.
            const int nPercent = ReadNumber(m_editStretch.text());
            if (nPercent < 1 || nPercent > 300) {
                Interaction().ShowMessage(kStretchNotice, MsgKind::Information);
                return -1;
            }
            settings.SetStretchPercent(nPercent);
        } else if (m_btnUserDefined.isChecked()) {
            settings.SetLayoutMode(3);
            const int nWidthChoice = m_cmbWidth.currentIndex();
            // Indexes 0 and 1 are list choices and 2 is "Custom"; an empty list, at -1, takes
            // neither branch and stores no width.
            if (nWidthChoice == 0 || nWidthChoice == 1) {
                settings.SetWidthFromList(true);
                settings.SetWidthChoice(nWidthChoice);
            } else if (nWidthChoice == 2) {
                settings.SetWidthFromList(false);
                const int nWidth = ReadNumber(m_editCustomWidth.text());
                if (nWidth < 1 || nWidth > 999) {
                    Interaction().ShowMessage(kWidthNotice, MsgKind::Information);
                    return -1;
                }
                settings.SetCustomWidth(nWidth);
            }
            const int nHeightChoice = m_cmbHeight.currentIndex();
            if (nHeightChoice == 0 || nHeightChoice == 1) {
                settings.SetHeightFromList(true);
                settings.SetHeightChoice(nHeightChoice);
            } else if (nHeightChoice == 2) {
                settings.SetHeightFromList(false);
                const int nHeight = ReadNumber(m_editCustomHeight.text());
                if (nHeight < 1 || nHeight > 999) {
                    Interaction().ShowMessage(kHeightNotice, MsgKind::Information);
                    return -1;
                }
                settings.SetCustomHeight(nHeight);
            }
        }
        // Placement, page size and document details are stored for every layout mode, even when
        // placement was disabled by the "Auto" fit choice.
        settings.SetVertPos(m_cmbVertPos.currentIndex());
        settings.SetHorzPos(m_cmbHorzPos.currentIndex());
        settings.SetPageWidth(m_editPageWidth.text());
        settings.SetPageHeight(m_editPageHeight.text());
        settings.SetTitle(m_editTitle.text());
        settings.SetAuthor(m_editAuthor.text());
        settings.SetSubject(m_editSubject.text());
        // The quality is stored as its word, not as the spin's position.
        settings.SetQuality(m_editQuality.text());
    }
    // Stored in both branches, including when Use Default is checked.
    settings.SetIndividualPdf(m_btnIndividualPdf.isChecked());
    return 0;
}
