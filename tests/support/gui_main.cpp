#include "wizard/QtInteraction.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Dialogs that tests open themselves keep nothing in the home folder
    // either, as the program's own do.
    KeepNoDialogSettings();
    return RUN_ALL_TESTS();
}
