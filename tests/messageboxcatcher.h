// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Answers the next message box a step opens: records its text and closes it, so a test can run a
// step that reports to the user without a person there to press OK.
class MessageBoxCatcher : public QObject
{
public:
    MessageBoxCatcher()
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shownTexts.append(box->text());
                box->accept();
            }
        });
        poll.start(10);
    }

    QStringList texts() const { return shownTexts; }

private:
    QTimer poll;
    QStringList shownTexts;
};
