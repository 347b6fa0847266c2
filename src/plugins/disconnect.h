#pragma once
// The connected console's button (on the menu and in the settings) ends the link: it asks first,
// since the app cannot tell whether a workout runs on the console, whose record would end there.

#include <functional>

#include "state.h"

namespace engine {
class Widgets;
}
namespace i18n {
class Strings;
}

namespace disconnect {

// Shows the question "DISCONNECT_ALERT" (touch is held while it is up); "Yes" runs end, the
// button's own disconnect, if the console is still connected then.
void ask(AppState& state, engine::Widgets& widgets, const i18n::Strings& strings, std::function<void()> end);

}  // namespace disconnect
