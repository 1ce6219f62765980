// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "portsettings.h"
#include "serialcontrol.h"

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

    // How far the program is on its way to its end: what a request from outside to end it (a
    // termination signal, endOnRequest()) and the display's going (endWithoutTheDisplay()) do in
    // each stage. Before the window shows no event loop runs to take a request, and a signal ends
    // the program at once with status 1 (CloseOnSignal); a failure is on standard error before
    // its report shows.
    enum class Stage {
        // No ending has begun. A request closes the window as its close button does, which begins
        // the ending; the display's going closes the port as an ending does.
        Running,
        // A step failed and its report is shown; the program ends with status 1 once it closes,
        // and the stage is Running again until then. A request closes the report; the display's
        // going closes the port as an ending does.
        FailureShown,
        // 結束, closing the window, a request or the display's going has begun the ending, which
        // closes the port with the event loop stopped. A request is part of it and changes
        // nothing; so does the display's going.
        Ending,
        // The ending failed and its report is shown; the stage is Ending again once it closes.
        // Requests that came while the port was closing were part of the ending and are forgotten
        // (endingFailed()); one that comes now closes the report.
        EndingFailureShown,
    };

    // A request from outside to end the program, as its stage says.
    void endOnRequest();

    // The program ends without its window, which went with the display (the X server ended), as
    // its stage says: what closing the port meets goes to standard error only.
    void endWithoutTheDisplay();

signals:
    // The ending failed, and its report is about to show: requests to end that came while it
    // closed the port, which can take seconds with the event loop stopped, were part of it.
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
    Stage stage = Stage::Running;
    // The report shown in the stages FailureShown and EndingFailureShown.
    QMessageBox *shownFailure = nullptr;
};
