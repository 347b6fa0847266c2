/*
 * Puts a yes/no question before the end of the link: ask turns touch off and opens the window, and
 * the button handler turns touch on again before it runs end.
 */
#include "plugins/disconnect.h"

#include "engine/Widgets.h"
#include "plugins/i18n.h"

namespace disconnect {

void ask(AppState& state, engine::Widgets& widgets, const i18n::Strings& strings, std::function<void()> end) {
    auto str = [&](const char* key) { return strings.str(key).value_or(key); };
    state.canTouch = false;
    widgets.window({.name = "DISCONNECT_ALERT",
                    .title = str("askDisconnectTitle"),
                    .text = str("askDisconnect"),
                    .buttons = {str("yes"), str("no")},
                    .onButton = [&state, end = std::move(end)](int index) {
                        state.canTouch = true;
                        // Read at the press, not when asking, since the link may drop meanwhile.
                        if (index == 1 && state.isConnected) end();
                    }});
}

}  // namespace disconnect
