/*
 * Copies the wizard's settings into the run's own fields and derives from them what each row does
 * to its image and the size of the image in hand. ImageStepsFor reads the layout mode, fit choice
 * and quality text that CopySettings stored, so it only reflects a run once CopySettings has run.
 */
#include "convert/ConversionRun.h"

#include "wizard/ConversionSettings.h"

void CConversionRun::CopySettings(CSettingsHolder& sheet) {
    m_pFileNames = sheet.GetFileNames();
    m_pFolders = sheet.GetFolders();

    // With the default layout only the sizes are reset; layout mode, positions, page size,
    // document text and quality keep whatever an earlier call stored.
    if (sheet.GetUseDefault()) {
        m_bUseDefault = true;
        // The default layout draws every image at its own size.
        m_nWidthChoice = 0;
        m_nHeightChoice = 0;
    } else {
        m_bUseDefault = false;
        m_nLayoutMode = sheet.GetLayoutMode();
        switch (m_nLayoutMode) {
        case 1:
            m_nFitChoice = sheet.GetFitChoice();
            break;
        case 2:
            m_nStretchPercent = sheet.GetStretchPercent();
            break;
        case 3:
            m_bWidthFromList = sheet.GetWidthFromList();
            m_bHeightFromList = sheet.GetHeightFromList();
            // 10 marks a custom size; the placement takes any choice but 0 and 1 as custom.
            m_nWidthChoice = 10;
            m_nHeightChoice = 10;
            // A list choice replaces the 10; otherwise the choice stays 10 and the custom value is
            // read instead.
            if (m_bWidthFromList)
                m_nWidthChoice = sheet.GetWidthChoice();
            else
                m_nCustomWidth = sheet.GetCustomWidth();
            if (m_bHeightFromList)
                m_nHeightChoice = sheet.GetHeightChoice();
            else
                m_nCustomHeight = sheet.GetCustomHeight();
            break;
        default:
            break;
        }
        m_nVertPos = sheet.GetVertPos();
        m_nHorzPos = sheet.GetHorzPos();
        m_strPageWidth = sheet.GetPageWidth();
        m_strPageHeight = sheet.GetPageHeight();
        m_strTitle = sheet.GetTitle();
        m_strAuthor = sheet.GetAuthor();
        m_strSubject = sheet.GetSubject();
        m_strQuality = sheet.GetQuality();
    }
    // Read in both branches, so the one-PDF-per-image choice holds with the default layout too.
    m_bIndividualPdf = sheet.GetIndividualPdf();
}

int CConversionRun::ImageWidth() {
    // The prepared image wins whenever the look-ahead supplied one, since the engine may then hold
    // a different row's image.
    return m_pPreparedInHand != nullptr ? m_pPreparedInHand->nWidth : m_axImage.GetImageWidth();
}

int CConversionRun::ImageHeight() {
    return m_pPreparedInHand != nullptr ? m_pPreparedInHand->nHeight : m_axImage.GetImageHeight();
}

ImageSteps CConversionRun::ImageStepsFor(bool bDefaultSettings) const {
    ImageSteps steps;
    if (bDefaultSettings) {
        steps.nQuality = 100;
        return steps;
    }
    // Best Fit with the "Best Fit" choice stands a wider-than-tall image upright.
    steps.bTurnWide = m_nLayoutMode == 1 && m_nFitChoice == 0;
    // The quality words, compared exactly; any other text sets no quality.
    if (m_strQuality == QLatin1String("Low"))
        steps.nQuality = 10;
    else if (m_strQuality == QLatin1String("Medium"))
        steps.nQuality = 45;
    else if (m_strQuality == QLatin1String("Best"))
        steps.nQuality = 100;
    // Unmatched text such as "low" leaves nQuality at ImageSteps' own default.
    return steps;
}
