// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "form1.h"

#include "buttonfont.h"
#include "messages.h"
#include "serialerror.h"
#include "textboxaccessible.h"
#include "ui_form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace {

// A message nobody sees (after a logout, under a service manager) still leaves its line in the
// terminal or the journal.
void reportOnStandardError(const QString &message)
{
    QString line = QCoreApplication::applicationName() + QStringLiteral(": ") + message;
    line.replace(u'\n', u' ');
    std::fputs(qPrintable(line + u'\n'), stderr);
}

// Qt captions its buttons in English unless a translation of Qt's own is loaded; the window speaks
// Chinese, and so does the README that tells the user which button to press.
void captionTheButtonInChinese(QMessageBox &box)
{
    box.button(QMessageBox::Ok)->setText(messages::ok());
}

} // namespace

Form1::Form1(const PortSettings &portSettings, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::Form1>()), Comm1(portSettings, this)
{
    ui->setupUi(this);
    fitCaptionsInButtons({ui->Command1, ui->Command2, ui->Command3, ui->Command4});
    // A screen reader reads the send box, a QLineEdit, as it reads the receive box: through the
    // program's own interface, since QLineEdit's can search for ever.
    TextBoxAccessible::serve(*ui->Text1);
    Comm1.setObjectName(QStringLiteral("Comm1"));
    // Both sizes are drawn, so neither the title bar nor the task switcher shows a scaled image.
    QIcon icon(QStringLiteral(":/icons/serial-text-exchange-16.png"));
    icon.addFile(QStringLiteral(":/icons/serial-text-exchange-32.png"));
    setWindowIcon(icon);
    // Typing goes to the send box from the start, whichever widget the platform would pick first.
    ui->Text1->setFocus();
    connect(ui->Command1, &QPushButton::clicked, this, [this] { press(&Form1::Command1_Click); });
    connect(ui->Command2, &QPushButton::clicked, this, [this] { press(&Form1::Command2_Click); });
    connect(ui->Command3, &QPushButton::clicked, this, [this] { press(&Form1::Command3_Click); });
    connect(ui->Command4, &QPushButton::clicked, this, [this] { press(&Form1::Command4_Click); });
}

Form1::~Form1() = default;

bool Form1::load()
{
    return runHandler(&Form1::Form1_Load);
}

void Form1::endOnRequest()
{
    switch (stage) {
    case Stage::Running:
        close();
        break;
    case Stage::FailureShown:
    case Stage::EndingFailureShown:
        shownFailure->reject();
        break;
    case Stage::Ending:
        break;
    }
}

void Form1::endWithoutTheDisplay()
{
    if (stage == Stage::Ending || stage == Stage::EndingFailureShown)
        return;
    stage = Stage::Ending;
    try {
        Comm1.setPortOpen(false);
    } catch (const SerialError &error) {
        handlerFailed = true;
        reportOnStandardError(error.description());
    }
}

void Form1::closeEvent(QCloseEvent *event)
{
    runHandler(&Form1::Form1_Unload);
    event->accept();
}

void Form1::Form1_Load()
{
    Comm1.setPortOpen(true);
}

void Form1::Command1_Click()
{
    const QString text = ui->Text1->text();
    Comm1.setOutput(QStringLiteral("&h") + text);
}

// What came is shown, what was dropped is warned of, and a lost device is reported after both.
void Form1::Command2_Click()
{
    const SerialControl::Reception received = Comm1.input();
    ui->Text2->setText(received.text);
    warnOfDroppedBytes(received.droppedByteCount);
    if (received.loss)
        throw *received.loss;
}

// Setting the text, unlike clear(), keeps no copy of the old text for undo.
void Form1::Command3_Click()
{
    ui->Text1->setText(QString());
    ui->Text2->setText(QString());
}

void Form1::Command4_Click()
{
    stage = Stage::Ending;
    Comm1.setPortOpen(false);
    QCoreApplication::exit(EXIT_SUCCESS);
}

void Form1::Form1_Unload()
{
    stage = Stage::Ending;
    Comm1.setPortOpen(false);
}

// A report or warning shown is modal, so no mouse or key reaches the buttons behind it, but a
// screen reader's press does: the window takes none while one is shown, so that each failure is
// shown once.
void Form1::press(void (Form1::*handler)())
{
    if (!QApplication::activeModalWidget())
        runHandler(handler);
}

// A warning: the program goes on after it.
void Form1::warnOfDroppedBytes(qint64 count)
{
    if (count == 0)
        return;
    const QString warning = messages::receivedBeyondTheBuffer(count);
    reportOnStandardError(warning);
    QMessageBox box(QMessageBox::Warning, windowTitle(), warning, QMessageBox::Ok, this);
    captionTheButtonInChinese(box);
    box.exec();
}

// Qt lets no exception cross its event loop, so every handler's failure stops here.
bool Form1::runHandler(void (Form1::*handler)())
{
    try {
        (this->*handler)();
        return true;
    } catch (const SerialError &error) {
        endWithFailure(error.description());
    } catch (const std::exception &error) {
        endWithFailure(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

// The failure is shown once, then the program ends. Outside the event loop (while loading) exit()
// does nothing and the caller ends the program instead.
void Form1::endWithFailure(const QString &description)
{
    handlerFailed = true;
    reportOnStandardError(description);
    const Stage before = stage;
    if (before == Stage::Ending)
        emit endingFailed();
    QMessageBox report(QMessageBox::Critical, windowTitle(), description, QMessageBox::Ok, this);
    captionTheButtonInChinese(report);
    shownFailure = &report;
    stage = before == Stage::Ending ? Stage::EndingFailureShown : Stage::FailureShown;
    report.exec();
    shownFailure = nullptr;
    stage = before;
    QCoreApplication::exit(EXIT_FAILURE);
}
