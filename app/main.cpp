// The program block.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("Tallowin II");
    QMainWindow window;
    window.setWindowTitle("Tallowin II");
    window.show();
    return app.exec();
}
