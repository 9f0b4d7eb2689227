// Entry point of every test executable. The layers that use Qt get one Qt application object for
// the whole run, created before any test so that documents, fonts and widgets work under the
// offscreen platform; the layers below Qt get a plain GoogleTest main.
#include <gtest/gtest.h>

#if defined(TALLOWIN_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(TALLOWIN_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#if defined(TALLOWIN_TEST_WIDGETS) || defined(TALLOWIN_TEST_GUI)
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TestApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
