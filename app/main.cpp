// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "form1.h"
#include "textfont.h"

#include <QApplication>

#ifdef Q_OS_UNIX
#include "closeonsignal.h"
#include "standardstreams.h"
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    prepareStandardStreams();
    CloseOnSignal::endAtOnceUntilTheWindowShows();
#endif
    QApplication app(argc, argv);
    // Wayland gives a window's icon and launcher by this name alone (its app_id); on X11 the
    // desktop entry names the window's class (StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral(APPLICATION_ID));
    substituteTextFontWhereMissing();
    Form1 form;
#ifdef Q_OS_UNIX
    const CloseOnSignal closeOnSignal(&form);
#endif
    if (!form.load())
        return EXIT_FAILURE;
    form.show();
    form.activateWindow();
    const int status = app.exec();
    return form.failed() ? EXIT_FAILURE : status;
}
