// A refusal's `error` across the three actions that show one: the support request, the ticket and the
// sign-in code. An empty text says as little as none, so each falls back to its own fixed text.
#include "FormTestSupport.h"
#include "fakes/ModelHarness.h"
#include "fakes/QtPrinters.h"

#include <gtest/gtest.h>

TEST(Refusals, AnEmptyErrorCountsAsNoneAndTheActionsOwnTextShows)
{
    struct Action {
        const char* name;
        std::function<void(SupportModel&)> start;
        std::function<QString(const SupportModel&)> shown;
        QString fixedText;
    };
    const Action actions[] = {
        { "support request", [](SupportModel& m) { m.submitRequest(); },
            [](const SupportModel& m) { return m.errorText->value_or(QString()); },
            QStringLiteral("Orvy could not create the session.") },
        { "ticket",
            [](SupportModel& m) {
                m.tIncludeShot = false;
                m.tSubject = QStringLiteral("Printer");
                m.submitTicket();
            },
            [](const SupportModel& m) { return m.errorText->value_or(QString()); },
            QStringLiteral("The Helpdesk could not open the ticket.") },
        { "sign-in code", [](SupportModel& m) { m.askLockout(); }, [](const SupportModel& m) { return m.lockMessage.get(); },
            QStringLiteral("Orvy could not ask your IT team. Try again, or contact them directly.") },
    };
    const struct {
        const char* reply;
        std::optional<QString> text; // none: the action's fixed text
    } replies[] = {
        { R"({"ok":false})", std::nullopt },
        { R"({"ok":false,"error":""})", std::nullopt },
        { R"({"ok":false,"error":"Try after 14:00."})", QStringLiteral("Try after 14:00.") },
    };
    for (const Action& action : actions) {
        for (const auto& reply : replies) {
            SCOPED_TRACE(std::string(action.name) + " " + reply.reply);
            ModelHarness h;
            h.writeValidConfig();
            h.model.loadConfig();
            action.start(h.model);
            answerOldest(h.backend, reply.reply);
            EXPECT_EQ(action.shown(h.model), reply.text.value_or(action.fixedText));
            EXPECT_FALSE(h.model.busy.get());
        }
    }
}
