#pragma once

#include <QString>
#include <QStringList>

// The user's choices, carried from the first two wizard pages to the
// conversion page. The record validates nothing: the pages that write it do.
struct ConversionSettings {
    QStringList* m_pFileNames = nullptr; // not owned: the image list page's array
    QStringList* m_pFolders = nullptr;   // not owned: parallel to m_pFileNames
    QString m_strOutputFolder;           // ends with a separator once set
    bool m_bUseDefault = false;
    bool m_bIndividualPdf = true;
    int m_nLayoutMode = 1; // 1 Best Fit, 2 Stretch, 3 User Defined
    int m_nFitChoice = 0;  // 0 Best Fit, 1 Portrait, 2 Landscape, 3 Auto
    bool m_bWidthFromList = true;
    bool m_bHeightFromList = true;
    int m_nStretchPercent = 0;
    int m_nWidthChoice = 0;  // 0 Default Width, 1 Page Width
    int m_nHeightChoice = 0; // 0 Default Height, 1 Page Height
    int m_nCustomWidth = 0;  // points, 1 to 999; 0 when none was entered
    int m_nCustomHeight = 0;
    int m_nVertPos = 0;     // 0 Top, 1 Center, 2 Bottom
    int m_nHorzPos = 0;     // 0 Left, 1 Center, 2 Right
    QString m_strPageWidth; // inches, as the page-size list gives it
    QString m_strPageHeight;
    QString m_strTitle;
    QString m_strAuthor;
    QString m_strSubject;
    QString m_strQuality; // "Best", "Medium" or "Low"
};

// Holds the settings record and offers one setter and one getter per field.
// The wizard sheet is such a holder; the conversion side reads through this
// class alone, so a run can be set up without any window.
class CSettingsHolder {
public:
    virtual ~CSettingsHolder() = default;

    void SetImageLists(QStringList* pFileNames, QStringList* pFolders) {
        m_settings.m_pFileNames = pFileNames;
        m_settings.m_pFolders = pFolders;
    }
    QStringList* GetFileNames() const { return m_settings.m_pFileNames; }
    QStringList* GetFolders() const { return m_settings.m_pFolders; }

    void SetOutputFolder(QString str) { m_settings.m_strOutputFolder = std::move(str); }
    QString GetOutputFolder() const { return m_settings.m_strOutputFolder; }

    void SetUseDefault(bool b) { m_settings.m_bUseDefault = b; }
    bool GetUseDefault() const { return m_settings.m_bUseDefault; }

    void SetIndividualPdf(bool b) { m_settings.m_bIndividualPdf = b; }
    bool GetIndividualPdf() const { return m_settings.m_bIndividualPdf; }

    void SetLayoutMode(int n) { m_settings.m_nLayoutMode = n; }
    int GetLayoutMode() const { return m_settings.m_nLayoutMode; }

    void SetFitChoice(int n) { m_settings.m_nFitChoice = n; }
    int GetFitChoice() const { return m_settings.m_nFitChoice; }

    void SetStretchPercent(int n) { m_settings.m_nStretchPercent = n; }
    int GetStretchPercent() const { return m_settings.m_nStretchPercent; }

    void SetWidthFromList(bool b) { m_settings.m_bWidthFromList = b; }
    bool GetWidthFromList() const { return m_settings.m_bWidthFromList; }

    void SetWidthChoice(int n) { m_settings.m_nWidthChoice = n; }
    int GetWidthChoice() const { return m_settings.m_nWidthChoice; }

    void SetCustomWidth(int n) { m_settings.m_nCustomWidth = n; }
    int GetCustomWidth() const { return m_settings.m_nCustomWidth; }

    void SetHeightFromList(bool b) { m_settings.m_bHeightFromList = b; }
    bool GetHeightFromList() const { return m_settings.m_bHeightFromList; }

    void SetHeightChoice(int n) { m_settings.m_nHeightChoice = n; }
    int GetHeightChoice() const { return m_settings.m_nHeightChoice; }

    void SetCustomHeight(int n) { m_settings.m_nCustomHeight = n; }
    int GetCustomHeight() const { return m_settings.m_nCustomHeight; }

    void SetVertPos(int n) { m_settings.m_nVertPos = n; }
    int GetVertPos() const { return m_settings.m_nVertPos; }

    void SetHorzPos(int n) { m_settings.m_nHorzPos = n; }
    int GetHorzPos() const { return m_settings.m_nHorzPos; }

    void SetPageWidth(QString str) { m_settings.m_strPageWidth = std::move(str); }
    QString GetPageWidth() const { return m_settings.m_strPageWidth; }

    void SetPageHeight(QString str) { m_settings.m_strPageHeight = std::move(str); }
    QString GetPageHeight() const { return m_settings.m_strPageHeight; }

    // The PDF document title; not a window caption.
    void SetTitle(QString str) { m_settings.m_strTitle = std::move(str); }
    QString GetTitle() const { return m_settings.m_strTitle; }

    void SetAuthor(QString str) { m_settings.m_strAuthor = std::move(str); }
    QString GetAuthor() const { return m_settings.m_strAuthor; }

    void SetSubject(QString str) { m_settings.m_strSubject = std::move(str); }
    QString GetSubject() const { return m_settings.m_strSubject; }

    void SetQuality(QString str) { m_settings.m_strQuality = std::move(str); }
    QString GetQuality() const { return m_settings.m_strQuality; }

    const ConversionSettings& Settings() const { return m_settings; }

private:
    ConversionSettings m_settings;
};
