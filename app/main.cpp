#include "form1.h"
#include "textfont.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    substituteTextFontWhereMissing();
    Form1 form;
    if (!form.load())
        return EXIT_FAILURE;
    form.show();
    form.activateWindow();
    const int status = app.exec();
    return form.failed() ? EXIT_FAILURE : status;
}
