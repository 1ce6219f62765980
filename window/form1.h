// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "portsettings.h"
#include "serialcontrol.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QMessageBox;

namespace Ui {
class Form1;
}

// The program's only window: a send box, a receive box and four buttons over one serial port.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(const PortSettings &portSettings = PortSettings::forPortNumber(1),
                   QWidget *parent = nullptr);
    ~Form1() override;

    // Opens the port; to be run before the window is shown. False when it failed, which has
    // already been shown to the user.
    bool load();

    // Whether a handler failed; the program then ends with a failure status.
    bool failed() const { return handlerFailed; }

    // A request from outside to end the program, such as a termination signal: it closes the
    // window as its close button does. Once an ending is under way the request is part of it and
    // changes nothing. While a failure is shown it closes the report, and the program ends with
    // the failure's status; the failure is on standard error already.
    void endOnRequest();

    // The program ends without its window, which went with the display (the X server ended): the
    // port is closed as an ending closes it, and what that meets goes to standard error only.
    // Nothing once an ending has closed the port.
    void endWithoutTheDisplay();

signals:
    // An ending closed the port, which can take seconds with the event loop stopped, and failed:
    // requests to end that came meanwhile were part of that ending, and its failure is still
    // shown.
    void endingFailed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form1_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Form1_Unload();

    void warnOfDroppedBytes(qint64 count);
    void press(void (Form1::*handler)());
    bool runHandler(void (Form1::*handler)());
    void endWithFailure(const QString &description);

    std::unique_ptr<Ui::Form1> ui;
    SerialControl Comm1;
    bool handlerFailed = false;
    bool ending = false;
    // Gone with the report: a request to end can still come after it, before the program ends.
    QPointer<QMessageBox> shownFailure;
};
