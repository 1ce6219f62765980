// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Answers the next message box a step opens: records its text and its buttons' captions and closes
// it, so a test can run a step that reports to the user without a person there to press its button.
class MessageBoxCatcher : public QObject
{
public:
    // `whileShown` runs while each box is still up, before it is closed.
    explicit MessageBoxCatcher(const std::function<void(const QMessageBox &)> &whileShown = {})
    {
        connect(&poll, &QTimer::timeout, this, [this, whileShown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shownTexts.append(box->text());
                QStringList captions;
                for (const QAbstractButton *button : box->buttons())
                    captions.append(button->text());
                shownCaptions.append(captions.join(u' '));
                if (whileShown)
                    whileShown(*box);
                box->accept();
            }
        });
        poll.start(10);
    }

    QStringList texts() const { return shownTexts; }
    // Each box's buttons, their captions separated by a space.
    QStringList buttonCaptions() const { return shownCaptions; }

private:
    QTimer poll;
    QStringList shownTexts;
    QStringList shownCaptions;
};
