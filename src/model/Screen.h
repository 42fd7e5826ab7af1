#pragma once

// The page the popover shows.
enum class Screen { home, pick, consent, live, notConnected, ticket, ticketDone, restart, accessRequest, lockout };
