#pragma once

#include "orvytest/ChildProcess.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <memory>
#include <string>
#include <vector>

// dbusmock on the test's bus at `address`, whether its mock lives on the system bus (a template such as
// logind) or on the session bus (a name, path and interface); `arguments` are dbusmock's own.
inline std::unique_ptr<orvytest::ChildProcess> startDBusMock(const std::string& address, std::vector<std::string> arguments)
{
    orvytest::ChildProcess::Options options;
    options.env["DBUS_SYSTEM_BUS_ADDRESS"] = address;
    options.env["DBUS_SESSION_BUS_ADDRESS"] = address;
    options.stdoutPath = "/dev/null";
    arguments.insert(arguments.begin(), { "/usr/bin/python3", "-m", "dbusmock" });
    return std::make_unique<orvytest::ChildProcess>(arguments, options);
}

// Python code for a dbusmock method that keeps the mock busy, and so every later call to it waiting,
// until the file `gate` exists; it creates `started` first so a test knows the mock is held.
inline QString dbusMockHoldCode(const std::string& started, const std::string& gate)
{
    return QString::fromStdString("import os, time\nopen('" + started + "', 'w').close()\nwhile not os.path.exists('"
        + gate + "'): time.sleep(0.02)");
}

// The argument lists of the calls a dbusmock object recorded, from the reply to its GetMethodCalls.
inline std::vector<QVariantList> dbusMockCalls(const QDBusMessage& getMethodCallsReply)
{
    std::vector<QVariantList> calls;
    if (getMethodCallsReply.type() != QDBusMessage::ReplyMessage || getMethodCallsReply.arguments().isEmpty())
        return calls;
    const QDBusArgument list = getMethodCallsReply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        quint64 when;
        QVariantList args;
        list.beginStructure();
        list >> when >> args;
        list.endStructure();
        calls.push_back(args);
    }
    list.endArray();
    return calls;
}

// Calls a method of a dbusmock object's own interface (AddMethod, EmitSignal, GetMethodCalls, ...) and
// waits for the reply.
inline QDBusMessage callDBusMock(const QDBusConnection& connection, const QString& service, const QString& path,
    const QString& method, const QVariantList& arguments)
{
    auto message = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    message.setArguments(arguments);
    return connection.call(message, QDBus::Block, 10000);
}
