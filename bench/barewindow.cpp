// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// The baseline the bench holds the program against: the program's form and fonts, its port opened
// with its settings before the window is shown, and nothing else. What the program costs beyond
// this is its own. Like the program it opens port 1, so the bench starts it only with a
// pseudo-terminal standing there.
#include "buttonfont.h"
#include "portsettings.h"
#include "textfont.h"
#include "ui_form1.h"

#include <QApplication>
#include <QSerialPort>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    substituteTextFontWhereMissing();
    QWidget window;
    Ui::Form1 form;
    form.setupUi(&window);
    fitCaptionsInButtons({form.Command1, form.Command2, form.Command3, form.Command4});

    const PortSettings settings = PortSettings::forPortNumber(1);
    QSerialPort port(settings.device);
    port.setBaudRate(settings.baudRate);
    port.setDataBits(settings.dataBits);
    port.setParity(settings.parity);
    port.setStopBits(settings.stopBits);
    port.setFlowControl(settings.flowControl);
    if (!port.open(QIODevice::ReadWrite))
        return EXIT_FAILURE;

    window.show();
    window.activateWindow();
    return app.exec();
}
