// The main window's tests run inside the program's own application object, brought up once,
// as the program does it.
#include "ui/Application.h"

#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // CTest runs the tests headless; a run by hand, and the listing of the tests at build
    // time, are headless too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application->Initialize();
    ui::Application->MainFormOnTaskbar = true;
    return RUN_ALL_TESTS();
}
