#pragma once

// A second model, beside the harness's own, that talks HTTP to the backend stand-in on a free port
// of the loopback interface. Programs that use it link the stand-in.

#include "devbackend/DevBackendServer.h"
#include "fakes/ModelHarness.h"
#include "fakes/TestFile.h"
#include "model/BackendClient.h"
#include "orvytest/ChildProcess.h"

#include <gtest/gtest.h>

struct HttpModelHarness : ModelHarness {
    // Starts the stand-in and points the model at it (the program's Qt application must exist).
    HttpModelHarness()
    {
        port = server.listen(0);
        EXPECT_NE(port, 0);
        writeConfig(QStringLiteral(R"({"device_id":"dev-1","support_token":"tok","base_url":"http://127.0.0.1:%1"})")
                        .arg(port)
                        .toUtf8());
        http.loadConfig();
    }

    // A file of the test's own with these bytes; its path.
    QString file(const QString& name, const QByteArray& bytes) { return writeTestFile(dir, name, bytes); }

    devbackend::Server server { QStringLiteral("tok") };
    quint16 port = 0;
    orvytest::TempDir dir;
    // Reads the configuration of the model declared below; called only once that model exists.
    HttpBackendClient client { [this] { return http.config.get(); } };
    SupportModel http { servicesWith({ .backend = &client }) };
};
