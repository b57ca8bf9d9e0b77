#pragma once

#include "convert/ConversionRun.h"
#include "convert/ResultList.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ctime>

// A conversion run on an in-memory result list, writing into a fresh run
// folder, with the user's settings at the settings page's starting state
// (Best Fit, "Best Fit", Top, Left, A4, "Medium", empty texts) and a fixed
// document date.
class WriterFixture : public ::testing::Test {
protected:
    static constexpr std::time_t kFixedDate = 1715572805; // 2024-05-13 04:00:05 UTC

    enum class Kind { Colour, Grey, Alpha };

    WriterFixture();

    // Writes a photo-like PNG of the given size into the images folder.
    QString MakeImage(const QString& name, int width, int height, Kind kind);

    // Adds a row for the image as the worker does and calls the per-image
    // writer on it; sets the row's result as the worker does. The base name
    // is the file name up to its first dot unless given.
    int ConvertOne(const QString& imagePath, bool bDefault = false, QString base = QString());

    // Adds a "Pending" row for the image with "Zephyra.pdf" as its PDF name.
    void AddCombinedRow(const QString& imagePath);

    // The JPEG the engine writes for the image at the quality.
    QByteArray ReferenceJpeg(const QString& imagePath, int quality);
    // The engine's error text for an image it cannot load.
    QString EngineErrorFor(const QString& imagePath);

    QString OutFile(const QString& name) const { return m_out.File(name); }
    // The names in the run folder, sorted bytewise.
    QStringList OutEntries() const;

    TempFolder m_images;
    TempFolder m_out;
    CMemoryResultList m_list;
    CConversionRun m_run;
    ScriptedInteraction m_ui;
};

// True when qpdf finds nothing to report about the file.
bool QPdfCheck(const QString& path);
