// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "form1.h"
#include "textfont.h"

#include <QApplication>

#include <cstdlib>
#include <utility>

#ifdef Q_OS_UNIX
#include "closeonsignal.h"
#include "standardstreams.h"
#endif

namespace {

// Qt ends the program with exit(1) when the X server goes away (a logout that takes the display
// down first), from inside the event loop: the window is neither closed nor unloaded, and main()
// never goes on. The port still has its ending, from a function that exit() runs.
Form1 *windowToEnd = nullptr;

void endWithoutTheDisplay()
{
    if (windowToEnd)
        std::exchange(windowToEnd, nullptr)->endWithoutTheDisplay();
}

} // namespace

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
    // Registered last, to run first: before whatever Qt made until now is torn down.
    windowToEnd = &form;
    std::atexit(endWithoutTheDisplay);
    const int status = app.exec();
    windowToEnd = nullptr;
    return form.failed() ? EXIT_FAILURE : status;
}
