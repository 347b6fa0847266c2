#pragma once
// The platform's share sheet behind the core's ShareSheet: on Android the system's chooser for the
// files (through the app's file provider), on iOS the activity view (platform/ios/ShareSheet.mm),
// and elsewhere an outbox folder (sim::ShareOutbox), so a phone's way runs and is tested on a
// desktop. The two phone versions are built only for their systems.

#include <memory>
#include <string>

#include "engine/Loop.h"
#include "engine/ShareSheet.h"

std::unique_ptr<engine::ShareSheet> platformShareSheet(engine::Loop& loop, const std::string& outbox);

#if defined(Q_OS_IOS)
std::unique_ptr<engine::ShareSheet> iosShareSheet();
#endif
