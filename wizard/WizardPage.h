#pragma once

#include "wizard/DialogUnits.h"

#include <QWizardPage>

#include <QPointer>

#include <optional>
#include <vector>

class CConverterSheet;

// What every page of the wizard shares: the handlers that the sheet calls
// (first activation, each activation, Next, Cancel), the placing of controls
// at their dialog-template positions, and the side banner's web page.
class CWizardPage : public QWizardPage {
    Q_OBJECT

public:
    explicit CWizardPage(QWidget* pParent = nullptr);

    // Runs OnInitDialog the first time it is called, and never again. The
    // sheet calls it before the page's first activation; a page that is
    // shown without the sheet runs it when it is first shown.
    void InitPage();

    // Each time the page becomes the current page.
    virtual bool OnSetActive() { return true; }
    // Next on this page: 0 moves on, -1 keeps the wizard on the page.
    virtual int OnWizardNext() { return 0; }
    // Cancel (the button or Alt+C) or the close box while this page is
    // current: true lets the wizard close.
    virtual bool OnQueryCancel() { return true; }

    bool validatePage() override { return OnWizardNext() == 0; }

    // The template's size: the page's controls sit at fixed places in it.
    QSize sizeHint() const override { return m_templateSize; }
    QSize minimumSizeHint() const override { return m_templateSize; }

    // A click on the side banner of any page: opens the product's web page.
    static void OnBannerClicked();
    static QString ProductWebPage();

protected:
    // Once, before the page is first used.
    virtual void OnInitDialog() {}

    // The exit question of the pages that let the user leave at any time;
    // true when the user answered Yes.
    static bool QueryExit();

    // The sheet that holds the page, or null.
    CConverterSheet* GetSheet() const;

    // Puts a child at its dialog-template rectangle (dialog units of the
    // page's font) and sizes the page to the template's size. A label, a
    // check box or a radio button is never cut short of its text, nor a
    // closed drop-down list of its height: where the style and font need
    // more room than the template gives, the control grows to the right and
    // downwards from its place, now and again whenever the look changes.
    void PlaceControl(QWidget* pControl, int x, int y, int cx, int cy);
    void SetTemplateSize(int cx, int cy);
    // After the controls have taken their sizes anew: a page moves here
    // what lies beside a control that grew.
    virtual void OnControlsPlaced() {}
    const CDialogUnits& Units();

    bool event(QEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void FitControl(QWidget* pControl, const QRect& templateRect);

    struct PlacedControl {
        QPointer<QWidget> pControl;
        QRect templateRect; // in pixels
    };

    bool m_bInitialized = false;
    QSize m_templateSize;
    std::optional<CDialogUnits> m_units;
    std::vector<PlacedControl> m_placed;
};
