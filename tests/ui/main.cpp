// The UI tests run inside the program's own application object, brought up once, as the
// program does it. Tests that run the event loop to its end bring Qt up again afterwards.
#include "ui/Application.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// An exception that escapes an event handler unwinds through Qt Widgets' frames on its way to
// the application's notify(), where it is caught and reported. Qt Widgets is built without
// exception support, so the destructors in those frames do not run: QApplication::notify keeps
// a QPointer to the receiver of every key and mouse event, and the weak reference it holds is
// never released. That is 16 bytes of Qt's for each such exception; LeakSanitizer is told.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}
#endif

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Qt runs threads of its own, so a death test starts the binary afresh rather than fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // CTest sets the headless platform with the tests' two screens; a run by hand, and the
    // listing of the tests at build time, get the same.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" UI_TEST_SCREENS);
    ui::Application->Initialize();
    ui::Application->MainFormOnTaskbar = true;
    const int result = RUN_ALL_TESTS();
    // End as the program ends: the loop reaches the quit request, and Qt is taken down.
    ui::Application->Terminate();
    ui::Application->Run();
    return result;
}
