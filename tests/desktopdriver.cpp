// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "desktopdriver.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

constexpr int pauseAfterAnError = 100; // ms
constexpr int pauseBetweenLooks = 100; // ms

} // namespace

QString DesktopDriver::unavailableReason()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display; run this test under xvfb-run");
    for (const QString &tool : {QStringLiteral("xdotool"), QStringLiteral("xclip")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool + QStringLiteral(" is not installed");
    }
    return {};
}

QString DesktopDriver::waitForWindow(qint64 pid, const QString &title, int timeoutMs)
{
    const QStringList arguments{
            "search", "--sync",         "--onlyvisible", "--pid", QString::number(pid),
            "--name", '^' + title + '$'};
    // xdotool's own wait gives up at the first X error, which it meets when another program's
    // window goes away while it looks at it (a program of the test before ending): it is asked
    // again until the time is up.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QString found;
        if (xdotool(arguments, &found, int(deadline.remainingTime())) && !found.isEmpty())
            return found.section(u'\n', 0, 0);
        QThread::msleep(pauseAfterAnError);
    } while (!deadline.hasExpired());
    return {};
}

QString DesktopDriver::waitForWindow(qint64 pid, const QString &title, const QString &besides,
                                     int timeoutMs)
{
    const QStringList arguments{"search", "--onlyvisible",  "--pid", QString::number(pid),
                                "--name", '^' + title + '$'};
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QString found;
        if (xdotool(arguments, &found)) {
            for (const QString &window : found.split(u'\n', Qt::SkipEmptyParts)) {
                if (window != besides)
                    return window;
            }
        }
        QThread::msleep(pauseBetweenLooks);
    } while (!deadline.hasExpired());
    return {};
}

bool DesktopDriver::windowExists(const QString &title)
{
    return xdotool({"search", "--onlyvisible", "--name", '^' + title + '$'});
}

QSize DesktopDriver::size(const QString &window)
{
    QString shell;
    if (!xdotool({"getwindowgeometry", "--shell", window}, &shell))
        return {};
    QSize size;
    for (const QString &line : shell.split(u'\n')) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

QStringList DesktopDriver::windowClass(const QString &window)
{
    bool isNumber = false;
    const xcb_window_t id = window.toUInt(&isNumber);
    if (!isNumber)
        return {};
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
            xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return {};
    const auto cookie =
            xcb_get_property(connection.get(), 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(connection.get(), cookie, nullptr), &free);
    if (!reply)
        return {};
    // Two strings, each ended by a NUL.
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    QStringList names;
    for (const QByteArray &name : value.split('\0'))
        names << QString::fromLocal8Bit(name);
    if (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    return names;
}

bool DesktopDriver::focus(const QString &window)
{
    return xdotool({"windowfocus", "--sync", window});
}

bool DesktopDriver::type(const QString &text)
{
    return xdotool({"type", "--delay", "20", text});
}

bool DesktopDriver::paste(const QString &text)
{
    // xclip stays in the background, serving the clipboard, until another program takes it over.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-in"});
    xclip.write(text.toUtf8());
    xclip.closeWriteChannel();
    if (!xclip.waitForFinished(10000) || xclip.exitCode() != 0)
        return false;
    return key(QStringLiteral("ctrl+v"));
}

bool DesktopDriver::key(const QString &keys)
{
    return xdotool(QStringList{"key"} + keys.split(u' ', Qt::SkipEmptyParts));
}

bool DesktopDriver::click(const QString &window, QPoint clientPosition)
{
    // No --sync: it waits for the pointer to move and hangs when it is already there. The server
    // takes the move and the click in order anyway.
    return xdotool({"mousemove", "--window", window, QString::number(clientPosition.x()),
                    QString::number(clientPosition.y()), "click", "1"});
}

// With no window manager on the display, nothing turns a close button into a request; this sends
// the request a window manager would: WM_DELETE_WINDOW.
bool DesktopDriver::closeFromFrame(const QString &window)
{
    bool isNumber = false;
    const xcb_window_t id = window.toUInt(&isNumber);
    if (!isNumber)
        return false;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
            xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return false;

    const auto atom = [&](const char *name) {
        const auto cookie = xcb_intern_atom(connection.get(), 0, uint16_t(qstrlen(name)), name);
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
                xcb_intern_atom_reply(connection.get(), cookie, nullptr), &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = atom("WM_PROTOCOLS");
    request.data.data32[0] = atom("WM_DELETE_WINDOW");
    request.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection.get(), 0, id, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&request));
    // A round trip before hanging up: the server may drop requests of a client that has gone.
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> processed(
            xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()),
                                      nullptr),
            &free);
    return processed != nullptr;
}

QImage DesktopDriver::picture(const QString &window, const QRect &area)
{
    bool isNumber = false;
    const xcb_window_t id = window.toUInt(&isNumber);
    if (!isNumber)
        return {};
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
            xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return {};
    const auto cookie =
            xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, int16_t(area.x()),
                          int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u);
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> image(
            xcb_get_image_reply(connection.get(), cookie, nullptr), &free);
    // A 24-bit display keeps each pixel in 32 bits.
    const int rowBytes = area.width() * 4;
    if (!image || xcb_get_image_data_length(image.get()) < rowBytes * area.height())
        return {};
    QImage picture(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(picture.scanLine(y), xcb_get_image_data(image.get()) + y * rowBytes, rowBytes);
    return picture;
}

int DesktopDriver::drawnWidth(const QString &window, const QRect &area)
{
    const QImage shown = picture(window, area);
    if (shown.isNull())
        return -1;
    QHash<QRgb, int> counts;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            ++counts[shown.pixel(x, y)];
    }
    const QRgb background = std::max_element(counts.cbegin(), counts.cend()).key();
    int left = INT_MAX;
    int right = INT_MIN;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return left <= right ? right - left + 1 : 0;
}

bool DesktopDriver::xdotool(const QStringList &arguments, QString *output, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
