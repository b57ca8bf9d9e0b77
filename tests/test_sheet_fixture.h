#pragma once

#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"
#include "support/UserInput.h"
#include "wizard/ConverterSheet.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& str, std::ostream* pOut) {
    *pOut << '"' << str.toStdString() << '"';
}

// The messages shown as "I text" (information), "P text" (plain) or
// "Q text" (question).
inline QStringList MessageTexts(const ScriptedInteraction& ui) {
    QStringList texts;
    for (const ScriptedInteraction::Message& m : ui.Messages()) {
        const char* kind = m.kind == MsgKind::Information ? "I "
                           : m.kind == MsgKind::Plain     ? "P "
                                                          : "Q ";
        texts << QString::fromLatin1(kind) + m.text;
    }
    return texts;
}

inline const QString kExitQuestion =
    QStringLiteral("Q              Are you sure you want to Exit ?             ");

// Makes the current folder another one for the life of the object.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const QString& strFolder) : m_strBefore(QDir::currentPath()) {
        EXPECT_TRUE(QDir::setCurrent(strFolder)) << strFolder.toStdString();
    }
    ~CurrentFolderScope() { QDir::setCurrent(m_strBefore); }

private:
    QString m_strBefore;
};

// Wizards made on the page a test asks for, with scripted dialogs. The
// conversion page gets an empty image list and a fresh output folder, and a
// wizard on it is handed out once its run is over (Next no longer reads
// "&Stop").
class SheetTest : public ::testing::Test {
protected:
    std::unique_ptr<CConverterSheet> MakeSheet(int nPage = 0) {
        auto pSheet = std::make_unique<CConverterSheet>();
        pSheet->setStartId(nPage);
        pSheet->SetImageLists(&m_arrFileNames, &m_arrFolders);
        pSheet->SetOutputFolder(m_dir.Path() + QLatin1Char('/'));
        return pSheet;
    }
    // Shows it active and waits until its page is settled.
    bool ShowSettled(CConverterSheet& sheet) {
        if (!UserInput::ShowActive(&sheet))
            return false;
        // On the conversion page: until its run is over and its worker gone.
        return UserInput::WaitUntil([&] {
            return sheet.button(QWizard::NextButton)->text() != QLatin1String("&Stop") &&
                   !sheet.GetOutputPage().IsWorkerRunning();
        });
    }

    ScriptedInteraction ui;
    TempFolder m_dir;
    QStringList m_arrFileNames;
    QStringList m_arrFolders;
};
